/*
 * Runs real downloads from the local test server into a temporary folder and looks at what is left
 * at the target afterwards. Each case serves an image under its own address, starts a
 * FirmwareDownload on its thread, polls it until it has finished and only then asks for the
 * outcome. The tests hold the download to three things: it replaces what sits at the target and
 * never writes through it, it leaves no part of an image behind, and it gives up on silence but
 * not on slowness. Cases within one test share the target file, so their order matters.
 */
#include "ServerFixture.h"

#include "Wine.h"
#include "firmware/FirmwareDownload.h"

#include <functional>
#include <optional>
#include <vector>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace zentor;
using namespace zentor::testing;

namespace
{

// The seed makes the bytes the same on every run. All 256 values can occur, so a download that
// treated the image as text or stopped at a zero byte would not match.
juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MemoryBlock block (size);

    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = static_cast<char> (random.nextInt (256));

    return block;
}

// Afterwards both names stand for the same content, so bytes written into one show up in the
// other. The Windows call takes the new name first, the POSIX one the existing name.
bool makeHardLink (const juce::File& existing, const juce::File& link)
{
#if JUCE_WINDOWS
    return CreateHardLinkW (link.getFullPathName().toWideCharPointer(), existing.getFullPathName().toWideCharPointer(), nullptr) != 0;
#else
    return ::link (existing.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
#endif
}

/** JUCE makes no links in a MinGW build of it: on Windows the link is made here. */
bool makeSymbolicLink (const juce::File& link, const juce::String& targetPath)
{
#if JUCE_WINDOWS
    // A success value alone is not enough here: the link is looked for as well, so that a call
    // which reports success and makes nothing counts as a failure.
    return CreateSymbolicLinkW (link.getFullPathName().toWideCharPointer(), targetPath.toWideCharPointer(),
                                SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
        && link.isSymbolicLink();
#else
    return juce::File::createSymbolicLink (link, targetPath, false);
#endif
}

// A file that is missing or cannot be read gives an empty block, which no image used here equals.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    return content;
}

/** Limits scaled down from the product's, so that a stall shows within a test. */
constexpr int kTestStallMs = 1000;

} // namespace

class ImageDownload : public ServerFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first. The work folder has a name but does not exist until it is
        // created here.
        ServerFixture::SetUp();
        ASSERT_TRUE (work.createDirectory());
    }

    void TearDown() override
    {
        work.deleteRecursively();
    }

    /** The image served at a path of its own, answered as `route` says. */
    juce::String serve (const juce::MemoryBlock& bytes, const Route& route = {}, const juce::String& suffix = {})
    {
        // The bytes go into a file and the route says how they are sent; a default route sends
        // them whole. Tests that serve more than once pass a suffix to keep their folders apart.
        const auto folder = testFolder (suffix);
        server->writeFile (folder + "/image.bin", bytes);
        server->writeRoute (folder + "/image.bin", route);
        return server->httpsBase (folder) + "image.bin";
    }

    /** Runs a download to its end, as the firmware step does, and tells whether it succeeded. */
    bool download (const juce::String& address, FirmwareDownload::Limits limits = {})
    {
        FirmwareDownload run (address, target, limits);

        if (! run.start())
        {
            // Returning false alone would look like the failure that many cases expect, so the
            // test is marked as failed as well.
            ADD_FAILURE() << "the download's thread did not start";
            return false;
        }

        // There is no time limit in this loop: it relies on the download ending by itself. The
        // outcome is asked for after that.
        while (! run.isFinished())
            juce::Thread::sleep (5);

        return run.succeeded();
    }

    /** Runs a download to its end and gives what it failed of (nothing when the image came). */
    std::optional<FirmwareFailure> failureOf (const juce::String& address, FirmwareDownload::Limits limits = {})
    {
        FirmwareDownload run (address, target, limits);

        if (! run.start())
        {
            ADD_FAILURE() << "the download's thread did not start";
            // An empty optional would mean success, so a failure has to be returned even though no
            // download ran.
            return FirmwareFailure::downloadFailed;
        }

        while (! run.isFinished())
            juce::Thread::sleep (5);

        // The three ways of asking must agree: succeeded, no failure value and no description go
        // together.
        EXPECT_EQ (run.succeeded(), ! run.getFailure().has_value());
        EXPECT_EQ (run.describeFailure().isEmpty(), run.succeeded()) << "a failure is said in words too";
        return run.getFailure();
    }

    /** Something planted at the target before a download, and what the download must then do. */
    struct Planted
    {
        const char* planted;
        // Returns whether the planting worked. If it did not, the case stops instead of passing
        // over an empty target.
        std::function<bool (const juce::File& at, const juce::File& victim)> plant;
        bool victimExists;
        bool succeeds;
    };

    /** Each case on its own: planted, downloaded over, and what is left looked at. */
    void expectReplacedNeverWrittenThrough (const std::vector<Planted>& cases)
    {
        const auto victim = work.getChildFile ("victim");
        const juce::String victimText ("a file that only happens to be where a link points");

        for (size_t i = 0; i < cases.size(); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE (c.planted);

            // Clears the target and the victim of the previous case, so each case starts from an
            // empty folder.
            ASSERT_TRUE (work.deleteRecursively() && work.createDirectory());

            if (c.victimExists)
            {
                ASSERT_TRUE (victim.replaceWithText (victimText));
            }

            // Comes after the victim is written, because a hard link can be made only to a file
            // that exists.
            ASSERT_TRUE (c.plant (target, victim));

            EXPECT_EQ (download (serve (image, {}, juce::String (static_cast<int> (i)))), c.succeeds);

            if (c.victimExists)
            {
                EXPECT_EQ (victim.loadFileAsString(), victimText) << "written through";
            }
            else
            {
                // The link pointed to a file that was not there. Opening the target for writing in
                // the usual way would have followed the link and created it.
                EXPECT_FALSE (victim.existsAsFile() || victim.isSymbolicLink()) << "created through a link";
            }

            if (c.succeeds)
            {
                // The target must now be a plain file. Reading the image back is not enough, since
                // a link to a written file would give the same bytes.
                EXPECT_FALSE (target.isSymbolicLink());
                EXPECT_EQ (contentOf (target), image);
            }
            else
            {
                // The folder could not be replaced, so it and its content have to be there still.
                EXPECT_EQ (target.getChildFile ("kept").loadFileAsString(), "kept");
            }
        }
    }

    const juce::File work = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("firmware-download-tests", {});
    // Built from work, so it has to be declared after it.
    const juce::File target = work.getChildFile ("image.bin");
    // Longer than the 1000 bytes at which several routes cut or pause, so those always strike
    // inside the body.
    const juce::MemoryBlock image = randomBytes (3000, 71);
};

TEST_F (ImageDownload, WhatSitsAtTheTargetIsReplacedNeverWrittenThrough)
{
    // The hard link is the sharp case: if the old file were opened and overwritten, the victim
    // would change with it. A folder that still holds a file cannot be replaced by an image, so
    // there the download must fail.
    expectReplacedNeverWrittenThrough ({
        { "nothing", [] (const juce::File&, const juce::File&)
          { return true; },
          true, true },
        { "an old file", [] (const juce::File& at, const juce::File&)
          { return at.replaceWithText ("old image"); },
          true, true },
        { "a hard link to another file",
          [] (const juce::File& at, const juce::File& to)
          { return makeHardLink (to, at); },
          true, true },
        { "a folder that cannot be removed",
          [] (const juce::File& at, const juce::File&)
          {
              return at.createDirectory() && at.getChildFile ("kept").replaceWithText ("kept");
          },
          true, false },
    });
}

TEST_F (ImageDownload, ASymbolicLinkAtTheTargetIsReplacedNeverFollowed)
{
    if (isRunningUnderWine())
        GTEST_SKIP() << "Wine 8's CreateSymbolicLinkW returns TRUE and makes nothing: no link can be planted";

    // The same link in both cases: only whether the file it points to exists differs.
    const auto linkToVictim = [] (const juce::File& at, const juce::File& to)
    {
        // The link holds the full path, so it points to the victim wherever it is read from.
        return makeSymbolicLink (at, to.getFullPathName());
    };

    expectReplacedNeverWrittenThrough ({
        { "a link to another file", linkToVictim, true, true },
        { "a link to nothing yet", linkToVictim, false, true },
    });
}

TEST_F (ImageDownload, ABodyCutShortLeavesNoPartOfTheImage)
{
    // In pieces, so that the cut comes while the body is being written, not with the headers.
    Route cut;
    // Two pieces of 500 bytes arrive and the rest of the 3000 does not, so something has been
    // received before the failure.
    cut.chunkBytes = 500;
    cut.chunkIntervalMs = 100;
    cut.truncateAt = 1000;

    EXPECT_FALSE (download (serve (image, cut)));
    EXPECT_FALSE (target.exists());
}

TEST_F (ImageDownload, AnErrorAnswerLeavesTheTargetAsItWas)
{
    // The old file is written anew for each status. It must survive, so the target may not be
    // touched before the status is known to be good. The 302 carries no Location and counts as an
    // error answer.
    for (const auto status : { 404, 500, 302 })
    {
        SCOPED_TRACE (status);
        ASSERT_TRUE (target.replaceWithText ("old image"));

        EXPECT_FALSE (download (serve (image, Route::withStatus (status, "an error page"), juce::String (status))));
        EXPECT_EQ (target.loadFileAsString(), "old image");
    }
}

TEST_F (ImageDownload, ImagesOverTheSizeLimitAreRefused)
{
    const auto atLimit = randomBytes (static_cast<size_t> (FirmwareDownload::kMaxImageBytes), 72);
    const auto overLimit = randomBytes (static_cast<size_t> (FirmwareDownload::kMaxImageBytes + 1), 73);

    Route unannounced;
    unannounced.contentLength = "none";

    Route overAnnounced; // says more than it sends: refused on the header alone
    overAnnounced.contentLength = juce::String (FirmwareDownload::kMaxImageBytes + 1);

    const struct
    {
        const char* kind;
        // A reference, to avoid copying images of the maximum size. The blocks above outlive the
        // table.
        const juce::MemoryBlock& bytes;
        Route route;
        bool succeeds;
    } cases[] {
        { "at the limit", atLimit, {}, true },
        { "at the limit, length not announced", atLimit, unannounced, true },
        { "one byte over", overLimit, {}, false },
        { "one byte over, length not announced", overLimit, unannounced, false },
        { "announced over the limit", image, overAnnounced, false },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.kind);

        EXPECT_EQ (download (serve (c.bytes, c.route, juce::String (static_cast<int> (i)))), c.succeeds);

        if (c.succeeds)
        {
            EXPECT_EQ (contentOf (target), c.bytes);
        }
        else
        {
            // Nothing clears the target between the cases. The third one starts with the image of
            // the second in place and expects it to be gone after the refusal, unlike after an
            // error status.
            EXPECT_FALSE (target.exists());
        }
    }
}

TEST_F (ImageDownload, NoAnswerForTheStallLimitEndsTheDownload)
{
    // The stall watch closes the client's request handle, which ends a blocked read on Windows.
    if (isRunningUnderWine())
        GTEST_SKIP() << "Wine 8's WinINet ends no blocked read when its handle is closed, and ignores the "
                        "receive time-outs JUCE sets: the download would wait for the server for ever";

    Route silent;
    // The server takes the request and sends nothing, so there is no status and no first byte: the
    // stall limit has to count from the start as well.
    silent.hang = true;

    EXPECT_FALSE (download (serve (image, silent), { kTestStallMs }));
    EXPECT_FALSE (target.exists());
}

TEST_F (ImageDownload, NoByteForTheStallLimitEndsTheDownload)
{
    Route noBody;
    // Twice the stall limit, so the download has to give up well before the server goes on.
    noBody.delayMs = 2 * kTestStallMs;

    // A burst first: the client's own rule, which averages over seconds, lets this one through.
    Route stallMidBody;
    stallMidBody.pauseAt = 1000;
    stallMidBody.pauseMs = 2 * kTestStallMs;

    Route pauseWithinLimit = stallMidBody;
    // A third of the limit, about 333 ms. This case shows that a pause alone is no reason to stop
    // and that the rest of the image is still taken.
    pauseWithinLimit.pauseMs = kTestStallMs / 3;

    const struct
    {
        const char* kind;
        Route route;
        bool succeeds;
    } cases[] {
        { "headers, then no body", noBody, false },
        { "part of the body, then nothing", stallMidBody, false },
        { "part of the body, a pause within the limit, the rest", pauseWithinLimit, true },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.kind);

        // The braces set the first limit, the one for stalls, and leave the other at its default.
        EXPECT_EQ (download (serve (image, c.route, juce::String (static_cast<int> (i))), { kTestStallMs }), c.succeeds);

        if (c.succeeds)
        {
            EXPECT_EQ (contentOf (target), image);
        }
        else
        {
            EXPECT_FALSE (target.exists());
        }
    }
}

TEST_F (ImageDownload, ASlowButSteadyLinkIsNotCutShort)
{
    // 64 bytes every 300 ms: well within the stall limit, and longer than the whole-download
    // limit of the second case.
    const auto slowImage = randomBytes (10 * 64, 74);
    Route trickle;
    trickle.chunkBytes = 64;
    trickle.chunkIntervalMs = 300;

    const struct
    {
        const char* kind;
        FirmwareDownload::Limits limits;
        bool succeeds;
    } cases[] {
        { "a stall limit and no whole-download limit (as the product has)", { kTestStallMs }, true },
        { "a whole-download limit shorter than the transfer", { kTestStallMs, 2 * kTestStallMs }, false },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.kind);

        EXPECT_EQ (download (serve (slowImage, trickle, juce::String (static_cast<int> (i))), c.limits), c.succeeds);

        if (c.succeeds)
        {
            EXPECT_EQ (contentOf (target), slowImage);
        }
        else
        {
            // The first case left a complete image here, so this also checks that running out of
            // time does not leave the earlier file at the target.
            EXPECT_FALSE (target.exists());
        }
    }
}

// A missing image, a stall, one too large and a redirect off https are told apart, for the log;
// everything else is a failed download.
TEST_F (ImageDownload, EachKindOfFailureIsToldApart)
{
    const auto tooLarge = randomBytes (static_cast<size_t> (FirmwareDownload::kMaxImageBytes + 1), 75);

    Route stalled;
    stalled.pauseAt = 1000;
    stalled.pauseMs = 2 * kTestStallMs;

    Route cut;
    // Ends the transfer after 1000 of 3000 bytes. Unlike the stalled route it closes instead of
    // waiting, and so counts as a plain failed download.
    cut.truncateAt = 1000;

    const auto plainFolder = testFolder ("plain");
    server->writeFile (plainFolder + "/image.bin", image);
    // The plain address serves the good image, so a download that followed the redirect would
    // succeed and be noticed.
    const auto offHttps = Route::redirectTo (server->httpBase (plainFolder) + "image.bin");

    const struct
    {
        const char* kind;
        const juce::MemoryBlock& bytes;
        Route route;
        std::optional<FirmwareFailure> expected;
    } cases[] {
        { "received", image, {}, std::nullopt },
        { "404", image, Route::withStatus (404, "not here"), FirmwareFailure::imageNotFound },
        { "500", image, Route::withStatus (500, "broken"), FirmwareFailure::downloadFailed },
        { "too large", tooLarge, {}, FirmwareFailure::imageTooLarge },
        { "stalled", image, stalled, FirmwareFailure::downloadStalled },
        { "cut short", image, cut, FirmwareFailure::downloadFailed },
        { "redirected off https", image, offHttps, FirmwareFailure::redirectRefused },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.kind);

        // The word in the suffix keeps these folders apart from the one named for the plain
        // address.
        const auto failure = failureOf (serve (c.bytes, c.route, "kind" + juce::String (static_cast<int> (i))), { kTestStallMs });
        EXPECT_EQ (failure.has_value(), c.expected.has_value());

        // Both are checked because reading an empty optional is undefined. A mismatch between
        // success and failure has already been reported above.
        if (failure.has_value() && c.expected.has_value())
        {
            // The kinds are compared through their texts, which tells them apart as long as each
            // has wording of its own.
            EXPECT_EQ (juce::String (firmwareFailureText (*failure)), juce::String (firmwareFailureText (*c.expected)));
        }
    }
}
