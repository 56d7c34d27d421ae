/*
 * Runs the wizard's Load step from the click to the image in the session. Online, the wizard
 * fetches a catalogue from the test server, asks for a version and downloads the image; offline,
 * or without catalogue entries for its product, it opens the file chooser. Each scene queues the
 * answers to its prompts before loadFirmwareClicked, which returns once the step has ended. The
 * outcome is then read from the step, the enabled buttons, the bytes held by the session, the
 * prompts shown and the server's request log. A refused, cancelled or failed load ends at step 2,
 * a successful one at step 3.
 */
#include "ServerFixture.h"

#include "TestPlatform.h"
#include "wizard/FirmwareUpgradeComponent.h"
#include "wizard/dialogs/FirmwareSelectComponent.h"

using namespace zentor;
using namespace zentor::testing;

namespace
{

/** The wizard's outside world: no MIDI ports, scripted prompts, real time, the test server. */
struct Scene
{
    NoMidiPorts midi;
    ScriptedPrompts prompts;
    TestUpgradeLock upgradeLock;
    // Built from the members above, so it has to stay declared after them. Tests that go online
    // set its firmwareServerBaseUrl before they click.
    Platform platform { midi, prompts, systemClock(), upgradeLock, {} };
};

// The same size and seed give the same bytes on every run, so images can be compared byte for
// byte, and different seeds keep two images apart.
juce::MemoryBlock imageBytes (int size, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MemoryBlock block (static_cast<size_t> (size));

    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = static_cast<char> (random.nextInt (256));

    return block;
}

/** "+" for every enabled step button, "-" for every disabled one, Connect first. */
juce::String buttonStates (FirmwareUpgradeComponent& wizard)
{
    juce::String states;

    for (int i = 0; i < kStepCount; ++i)
        states << (wizard.getStepButton (i).isEnabled() ? "+" : "-");

    return states;
}

// Copies the session's image. No session and a session without data both give an empty block, so a
// size of 0 means that nothing was loaded.
juce::MemoryBlock sessionImage (const FirmwareUpgradeComponent& wizard)
{
    const auto* session = wizard.getMidiInputHandler();

    if (session == nullptr || session->getImageData() == nullptr)
        return {};

    return { session->getImageData(), static_cast<size_t> (session->getImageSize()) };
}

int countShown (const ScriptedPrompts& prompts, const juce::String& kind)
{
    return static_cast<int> (std::count_if (prompts.shown.begin(), prompts.shown.end(),
                                            [&kind] (const auto& s)
                                            { return s.kind == kind; }));
}

/** The answer of a person who picks the line at `index` in the version dialog and presses Load. */
std::function<Prompts::VersionChoice (juce::ValueTree&, const juce::String&)> pickVersion (int index)
{
    // Uses the real dialog content without its window, so both the lines and the address come from
    // the code a person would use. The address is taken before the content goes out of scope.
    return [index] (juce::ValueTree& list, const juce::String& baseUrl)
    {
        FirmwareSelectComponent content (list, baseUrl);
        content.getVersionList().setSelectedItemIndex (index, juce::dontSendNotification);
        return Prompts::VersionChoice { true, content.selectedFirmwareUrl() };
    };
}

// The default choice stands for Cancel. Pressing Load with nothing selected is a different answer:
// { true, {} }, an accepted choice with an empty address.
Prompts::VersionChoice cancelVersionDialog (juce::ValueTree&, const juce::String&)
{
    return {};
}

// One character for each of steps 0 to 4. At step 2 buttons 2 and 3 are enabled; loading an image
// moves the wizard to step 3, which adds button 4.
constexpr const char* kAtStart = "--++-";     // Activate and this step's button
constexpr const char* kImageLoaded = "--+++"; // ... and Upgrade

/** The Load File warning with `message` was the last thing shown, and the step stayed where it was. */
void expectLoadRefused (const ScriptedPrompts& prompts, FirmwareUpgradeComponent& wizard, const juce::String& message)
{
    const auto* box = prompts.lastMessageBox();
    // Ends this helper and not the calling test, and keeps a missing box from being dereferenced
    // below.
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->boxKind, MessageBoxKind::warning);
    EXPECT_EQ (box->title, "Load File");
    EXPECT_EQ (box->message, message);
    EXPECT_EQ (wizard.getCurrentStep(), 2) << "Upgrade stays out of reach";
}

} // namespace

// Gives each test a server folder with a catalogue, a scene and two images that differ in both
// size and content. Loading the wrong one, or part of one, therefore shows up in a byte
// comparison.
class LoadFirmwareStep : public ServerFixture
{
protected:
    /** A catalogue with two images for the product and one for another, served with the images. */
    juce::String serveCatalogue (const juce::String& suffix = {})
    {
        // The suffix separates several catalogues within one test, so that each has its own
        // request log. The entry for product 171 sits between the two for 187: once the list is
        // filtered, index 1 is version 1.05 and not the Q9 image.
        const auto folder = testFolder (suffix);
        // clang-format off
        server->writeFile (folder + "/firmware.xml", catalogueXml ({ { "187", "K7 Firmware", "1.04", "k7/1.04.bin" },
                                                                     { "171", "Q9 Ostrel", "2.00", "q9/2.00.bin" },
                                                                     { "187", "K7 Firmware", "1.05", "k7/1.05.bin" } }));
        // clang-format on
        server->writeFile (folder + "/k7/1.04.bin", oldImage);
        server->writeFile (folder + "/k7/1.05.bin", newImage);
        return folder;
    }

    // The wizard reads this address from the platform when the step runs, so it can also be
    // changed under an existing wizard, as the failed download cases do.
    void useFolder (const juce::String& folder) { test.platform.firmwareServerBaseUrl = server->httpsBase (folder); }

    // Both sizes lie within the 512 to 63487 bytes accepted for flashing, so the size rule does
    // not interfere with the download tests.
    const juce::MemoryBlock oldImage = imageBytes (2048, 104);
    const juce::MemoryBlock newImage = imageBytes (3000, 105);

    Scene test;
};

TEST_F (LoadFirmwareStep, ADownloadedImageReachesTheSessionAndItsFileIsGone)
{
    const auto folder = serveCatalogue();
    useFolder (folder);
    // With true the wizard asks the server; the tests that pass false go straight to the file
    // chooser.
    FirmwareUpgradeComponent wizard (ProductId (187), true, test.platform);
    test.prompts.versionChoices.push_back (pickVersion (1));

    wizard.loadFirmwareClicked();

    ASSERT_EQ (countShown (test.prompts, "version"), 1);
    EXPECT_EQ (test.prompts.shown[0].choices, juce::StringArray ({ "K7 Firmware v1.04", "K7 Firmware v1.05" }));
    EXPECT_TRUE (test.prompts.messageBoxes().empty());
    EXPECT_EQ (countShown (test.prompts, "file"), 0);

    EXPECT_EQ (sessionImage (wizard), newImage) << "the chosen line's image, byte for byte";
    EXPECT_EQ (wizard.getCurrentStep(), 3);
    EXPECT_DOUBLE_EQ (wizard.getProgress(), 0.8);
    EXPECT_EQ (buttonStates (wizard), kImageLoaded);

    // The path outlives the file: the wizard and the session still report it after the deletion.
    // The session holds the image bytes in memory and does not need the file any more.
    const auto downloaded = wizard.getFirmwareFile();
    EXPECT_EQ (downloaded.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_FALSE (downloaded.hasFileExtension ("bin"));
    EXPECT_FALSE (downloaded.exists()) << "the downloaded file is removed when the step ends";
    EXPECT_EQ (wizard.getMidiInputHandler()->getImageFile(), downloaded);

    EXPECT_EQ (wizard.getFirmwareList().getNumChildren(), 2);
    // One run requests the catalogue twice and then the chosen image; the version that was not
    // chosen is not fetched. Later tests count on these three requests per completed run.
    EXPECT_EQ (server->requestsUnder (folder),
               juce::StringArray ("/" + folder + "/firmware.xml", "/" + folder + "/firmware.xml", "/" + folder + "/k7/1.05.bin"));
}

TEST_F (LoadFirmwareStep, WithoutCatalogueEntriesTheFileChooserOpensSilently)
{
    const auto others = testFolder ("others");
    server->writeFile (others + "/firmware.xml", catalogueXml ({ { "171", "Q9", "2.00", "q9.bin" } }));
    const auto html = testFolder ("html");
    server->writeFile (html + "/firmware.xml", "<!DOCTYPE html><html><body>Moved<br></body></html>");
    // This catalogue does have entries for 187. It is offered to a wizard without a product, so
    // the empty request log at the end shows that the product is checked before anything is
    // fetched.
    const auto known = serveCatalogue ("known");

    const struct
    {
        const char* state;
        juce::String baseUrl;
        int product;
    } cases[] {
        { "server down", "https://127.0.0.1:" + juce::String (closedPort()) + "/", 187 },
        { "no entry for the product", server->httpsBase (others), 187 },
        { "an HTML page", server->httpsBase (html), 187 },
        { "no product identified", server->httpsBase (known), kUnknownProductId },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        // A new scene for each case, so that prompts shown and answers left over do not carry into
        // the next one.
        Scene scene;
        scene.platform.firmwareServerBaseUrl = c.baseUrl;
        FirmwareUpgradeComponent wizard (ProductId (c.product), true, scene.platform);
        // No file stands for a person who cancels the chooser, which ends the step without a
        // message.
        scene.prompts.fileChoices.push_back (std::nullopt);

        wizard.loadFirmwareClicked();

        ASSERT_EQ (scene.prompts.shown.size(), 1u);
        EXPECT_EQ (scene.prompts.shown[0].kind, "file");
        EXPECT_EQ (scene.prompts.lastFileChooserStart, juce::File());
        EXPECT_EQ (wizard.getCurrentStep(), 2);
        EXPECT_EQ (buttonStates (wizard), kAtStart);
        // Whatever the server returned, the wizard is left with a valid, empty catalogue tree, and
        // not with the root of the HTML page.
        EXPECT_EQ (wizard.getFirmwareList().getType().toString(), "firmwares");
        EXPECT_EQ (wizard.getFirmwareList().getNumChildren(), 0);
    }

    EXPECT_TRUE (server->requestsUnder (known).isEmpty()) << "no catalogue request without a product";
}

TEST_F (LoadFirmwareStep, CancellingTheVersionDialogLeavesUpgradeDisabledButTheImageKept)
{
    const auto folder = serveCatalogue();
    useFolder (folder);
    FirmwareUpgradeComponent wizard (ProductId (187), true, test.platform);
    // The answers are used up in order: the first run loads version 1.04, the second is cancelled.
    test.prompts.versionChoices.push_back (pickVersion (0));
    test.prompts.versionChoices.push_back (cancelVersionDialog);

    wizard.loadFirmwareClicked();
    ASSERT_EQ (buttonStates (wizard), kImageLoaded);

    wizard.loadFirmwareClicked();

    EXPECT_EQ (countShown (test.prompts, "version"), 2);
    EXPECT_EQ (countShown (test.prompts, "file"), 0);
    EXPECT_TRUE (test.prompts.messageBoxes().empty());
    // The second run takes the wizard back from step 3 to 2, which disables Upgrade although the
    // session still holds the first image. Progress follows as (2 + 1) / 5 = 0.6.
    EXPECT_EQ (wizard.getCurrentStep(), 2);
    EXPECT_DOUBLE_EQ (wizard.getProgress(), 0.6);
    EXPECT_EQ (buttonStates (wizard), kAtStart);
    EXPECT_EQ (sessionImage (wizard), oldImage);
    // Three requests from the first run plus the two catalogue requests of the second make five.
    EXPECT_EQ (server->requestsUnder (folder).size(), 5) << "the second run fetched the catalogue and downloaded nothing";
}

TEST_F (LoadFirmwareStep, AFailedDownloadShowsTheAlertAndKeepsTheEarlierImage)
{
    const auto folder = serveCatalogue();
    useFolder (folder);
    FirmwareUpgradeComponent wizard (ProductId (187), true, test.platform);
    // An image is loaded first, so that each failure below can show that the session still holds
    // it afterwards.
    test.prompts.versionChoices.push_back (pickVersion (0));
    wizard.loadFirmwareClicked();
    ASSERT_EQ (sessionImage (wizard), oldImage);

    // 35 characters repeated 40 times make 1400 bytes, a size that would pass as an image. The
    // rejection therefore has to come from the status and not from the size.
    const auto errorPage = juce::String::repeatedString ("<html><body>Not Found</body></html>", 40);

    Route truncated;
    // 1000 of the 3000 bytes arrive. That is above the 512 byte minimum, so a check of the size
    // alone would accept the fragment.
    truncated.truncateAt = 1000;

    // The target is filled in inside the loop, because it depends on the folder of the case.
    Route plainRedirect = Route::redirectTo ({});

    const struct
    {
        const char* failure;
        std::optional<Route> imageRoute;
        bool chooseNothing;
    } cases[] {
        { "404 with an error page as large as an image", Route::withStatus (404, errorPage), false },
        { "500", Route::withStatus (500, errorPage), false },
        { "redirected to plain http", plainRedirect, false },
        { "cut off before the announced length", truncated, false },
        { "no line selected (empty address)", std::nullopt, true },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.failure);
        // A folder for each case, so an earlier route cannot answer a later request and the log at
        // the end covers this case alone.
        const auto caseFolder = serveCatalogue (juce::String (static_cast<int> (i)));
        useFolder (caseFolder);

        if (c.imageRoute.has_value())
        {
            // A copy, since the table is const and the redirect's target still has to be set.
            auto route = *c.imageRoute;

            // To the same image, served over plain http: following it would succeed.
            if (route.status == 302)
            {
                server->writeFile (caseFolder + "/plain/1.05.bin", newImage);
                route.location = server->httpBase (caseFolder) + "plain/1.05.bin";
            }

            // Replaces the image that serveCatalogue has just put at this path, so the catalogue
            // still works and the download is what fails.
            server->writeRoute (caseFolder + "/k7/1.05.bin", route);
        }

        if (c.chooseNothing)
            test.prompts.versionChoices.push_back ([] (juce::ValueTree&, const juce::String&)
                                                   { return Prompts::VersionChoice { true, {} }; });
        else
            test.prompts.versionChoices.push_back (pickVersion (1));

        // The wizard and its prompts are shared by all the cases, so the record is cleared to
        // count the boxes of this one alone.
        test.prompts.shown.clear();
        wizard.loadFirmwareClicked();

        const auto boxes = test.prompts.messageBoxes();
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].boxKind, MessageBoxKind::warning);
        EXPECT_EQ (boxes[0].title, "Firmware Donwload");
        EXPECT_EQ (boxes[0].message, "Could not download firmware file");
        EXPECT_EQ (countShown (test.prompts, "file"), 0) << "no file chooser after a failed download";

        EXPECT_EQ (wizard.getCurrentStep(), 2);
        EXPECT_EQ (buttonStates (wizard), kAtStart);
        EXPECT_EQ (sessionImage (wizard), oldImage);
        EXPECT_FALSE (wizard.getFirmwareFile().exists());
        // The image at the plain http address is complete and valid; had the redirect been
        // followed, the load would have succeeded and the request would be in the log.
        EXPECT_FALSE (server->requestsUnder (caseFolder).contains ("/" + caseFolder + "/plain/1.05.bin"));
    }
}

TEST_F (LoadFirmwareStep, AQuitWhileTheImageIsAwaitedAbandonsTheDownload)
{
    const auto folder = serveCatalogue();
    Route stalled; // a part of the image, then nothing for longer than the test
    // After 100 bytes the server is silent for a minute, so the step can end early only by giving
    // the download up.
    stalled.pauseAt = 100;
    stalled.pauseMs = 60000;
    server->writeRoute (folder + "/k7/1.05.bin", stalled);
    useFolder (folder);

    FirmwareUpgradeComponent wizard (ProductId (187), true, test.platform);
    test.prompts.versionChoices.push_back (pickVersion (1));

    // The main window's close box, once the image has been asked for.
    struct CloseWhenRequested final : public juce::Timer
    {
        // Filled in after construction, because the check needs the variables declared below.
        std::function<void()> check;
        void timerCallback() override { check(); }
    } closer;

    int quits = 0;
    bool deferred = false;
    juce::File fileDuringDownload;
    closer.check = [&]
    {
        // Waits until the image itself has been requested, so that the quit falls into the
        // download and not into the catalogue fetch. Once a quit has been accepted, later ticks do
        // nothing.
        if (deferred || ! server->requestsUnder (folder).contains ("/" + folder + "/k7/1.05.bin"))
            return;

        // Remembered now, so that the test can check after the step that the partial file is gone.
        fileDuringDownload = wizard.getFirmwareFile();
        // A result of true means the quit is held back, and the callback runs once the step has
        // wound down. The caller must not quit by itself in that case.
        deferred = wizard.deferQuitWhileUpgrading ([&]
                                                   { ++quits; });
    };
    // The timer has to be running before the click: loadFirmwareClicked keeps dispatching messages
    // while it waits, and that is when the check gets its turn.
    closer.startTimer (20);

    EXPECT_FALSE (wizard.deferQuitWhileUpgrading ([] {})) << "nothing runs yet: the caller quits at once";
    wizard.loadFirmwareClicked();
    closer.stopTimer();

    EXPECT_TRUE (deferred) << "the quit was held while the download was awaited";
    EXPECT_EQ (quits, 1) << "and carried out once the download was abandoned";
    EXPECT_TRUE (test.prompts.messageBoxes().empty()) << "no download failure is reported to a user who is leaving";
    EXPECT_NE (fileDuringDownload, juce::File());
    EXPECT_FALSE (fileDuringDownload.exists()) << "the partial image is removed";
    EXPECT_EQ (wizard.getCurrentStep(), 2);
    EXPECT_EQ (buttonStates (wizard), kAtStart);
}

TEST_F (LoadFirmwareStep, ASecondClickDuringTheDownloadChangesNothing)
{
    const auto folder = serveCatalogue();
    Route slowImage; // the image file, after a pause
    // Holds the image back for 1.5 seconds, long enough for the second click to be handled while
    // the first run still waits.
    slowImage.delayMs = 1500;
    server->writeRoute (folder + "/k7/1.05.bin", slowImage);
    useFolder (folder);

    FirmwareUpgradeComponent wizard (ProductId (187), true, test.platform);

    struct ClickRecorder final : juce::Button::Listener
    {
        explicit ClickRecorder (FirmwareUpgradeComponent& w)
            : wizard (w)
        {}
        // Records the wizard's step at the moment of the click. A recorded 2 shows that the image
        // had not been loaded yet.
        void buttonClicked (juce::Button*) override { stepsAtClicks.add (wizard.getCurrentStep()); }

        FirmwareUpgradeComponent& wizard;
        juce::Array<int> stepsAtClicks;
    } recorder (wizard);

    wizard.getStepButton (3).addListener (&recorder);

    // Stays at -1 if the posted check does not run, which is told apart from any real step.
    auto stepAfterClick = -1;
    auto choose = pickVersion (1);

    // The person closes the dialog with Load and, while the image arrives, clicks the button again.
    const auto clickAgain = [&]
    {
        wizard.getStepButton (3).triggerClick();

        // Runs after the click has been handled: is the download still awaited?
        juce::MessageManager::callAsync ([&]
                                         { stepAfterClick = wizard.getCurrentStep(); });
    };

    const auto loadThenClickAgain = [&] (juce::ValueTree& list, const juce::String& baseUrl)
    {
        // Posted from within the version prompt, so it is handled after the prompt has answered,
        // when the wizard is dispatching messages during the download.
        juce::MessageManager::callAsync (clickAgain);
        return choose (list, baseUrl);
    };

    test.prompts.versionChoices.push_back (loadThenClickAgain);

    wizard.loadFirmwareClicked();
    // The recorder is declared after the wizard and destroyed before it, so it has to leave the
    // button first.
    wizard.getStepButton (3).removeListener (&recorder);

    ASSERT_EQ (recorder.stepsAtClicks.size(), 1) << "the second click reached the button";
    EXPECT_EQ (recorder.stepsAtClicks[0], 2);
    EXPECT_EQ (stepAfterClick, 2) << "the click was handled while the first run waited";

    EXPECT_EQ (countShown (test.prompts, "version"), 1);
    EXPECT_EQ (countShown (test.prompts, "file"), 0);
    EXPECT_TRUE (test.prompts.messageBoxes().empty());
    // Three is what a single run makes, two for the catalogue and one for the image. A second run
    // would have added its own catalogue requests.
    EXPECT_EQ (server->requestsUnder (folder).size(), 3) << "one catalogue fetch and one download";
    EXPECT_EQ (sessionImage (wizard), newImage);
    EXPECT_EQ (buttonStates (wizard), kImageLoaded);
}

TEST_F (LoadFirmwareStep, ALocalFileMustFitTheSessionsProduct)
{
    // A name not yet in use, so the folder removed at the end is one this test created.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sources-tests-files", {});
    ASSERT_TRUE (folder.createDirectory());
    // 1024 bytes is an acceptable size, so the name alone decides each case.
    const auto image = imageBytes (1024, 7);

    // For 187 the K7 names pass and the K5 name does not; for 157 it is the other way round.
    // Product 42 and the unknown product have no such restriction in these rows, so any name
    // offered is taken.
    const struct
    {
        int product;
        const char* fileName;
        bool accepted;
    } cases[] {
        { 187, "Tarvex_K7_KV_1.04.bin", true },
        { 187, " TARVEX-K7 Kestrin Vale .bin", true }, // lower-cased and trimmed first
        { 187, "tarvex_k7_kv.1.04.bin", true },        // only the last extension goes
        { 187, "Tarvex_K5_Ostrel.bin", false },
        { 187, "TarvexK7_KV.bin", false },
        { 187, "firmware.bin", false },
        { 187, "Tarvex_K7.kv", false }, // the k and v are in the extension
        { kUnknownProductId, "Tarvex_K5_Ostrel.bin", true },
        { kUnknownProductId, "anything at all.bin", true },
        { 42, "anything at all.bin", true },
        { 157, "Tarvex K5 Ostrel 2.0.bin", true },
        { 157, "Tarvex_K7_KV_1.04.bin", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.product) + " " + c.fileName);
        const auto file = folder.getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithData (image.getData(), image.getSize()));

        Scene scene;
        // The server address is set although the wizard is offline: a request made against the
        // rule would then appear in the log checked at the end.
        scene.platform.firmwareServerBaseUrl = server->httpsBase (testFolder());
        FirmwareUpgradeComponent wizard (ProductId (c.product), false, scene.platform);
        scene.prompts.fileChoices.push_back (file);

        wizard.loadFirmwareClicked();

        // The chosen file is remembered even when it is refused.
        EXPECT_EQ (wizard.getFirmwareFile(), file);

        if (c.accepted)
        {
            EXPECT_TRUE (scene.prompts.messageBoxes().empty());
            EXPECT_EQ (sessionImage (wizard), image);
            EXPECT_EQ (wizard.getCurrentStep(), 3);
            EXPECT_EQ (buttonStates (wizard), kImageLoaded);
        }
        else
        {
            expectLoadRefused (scene.prompts, wizard, "Not the matching firmware !");
            EXPECT_EQ (sessionImage (wizard).getSize(), 0u) << "nothing handed to the session";
            EXPECT_EQ (buttonStates (wizard), kAtStart);
        }
    }

    EXPECT_TRUE (server->requestsUnder (testFolder()).isEmpty()) << "offline, no request is made";
    folder.deleteRecursively();
}

TEST_F (LoadFirmwareStep, AnImageThatCannotBeFlashedIsRefusedWhenLoaded)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sources-tests-sizes", {});
    ASSERT_TRUE (folder.createDirectory());

    // Marks the case in which no file is written, so the wizard is handed a path that does not
    // exist.
    constexpr int kMissing = -1;
    // Accepted sizes run from 512 to 63487 bytes inclusive. The rows test both sides of each
    // limit: 511 and 512, then 63487 and 63488.
    const struct
    {
        int size;
        bool accepted;
    } cases[] {
        { 0, false },
        { 511, false },
        { 512, true },
        { 63487, true },
        { 63488, false },
        { 70000, false },
        { kMissing, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        // The name fits product 187 whatever number is put in, so a refusal can come only from the
        // size or the absent file.
        const auto file = folder.getChildFile ("tarvex_k7_kv_" + juce::String (c.size) + ".bin");

        if (c.size != kMissing)
        {
            // The temporary block lives until the whole expression has been evaluated, so its data
            // is still valid while the file is written.
            ASSERT_TRUE (file.replaceWithData (imageBytes (c.size, c.size).getData(), (size_t) c.size));
        }

        Scene scene;
        FirmwareUpgradeComponent wizard (ProductId (187), false, scene.platform);
        scene.prompts.fileChoices.push_back (file);

        wizard.loadFirmwareClicked();

        if (c.accepted)
        {
            EXPECT_TRUE (scene.prompts.messageBoxes().empty());
            EXPECT_EQ (wizard.getCurrentStep(), 3);
            EXPECT_EQ (buttonStates (wizard), kImageLoaded);
        }
        else
        {
            // A wrong size and a missing file share one message, so the case decides which of the
            // two is being tested.
            expectLoadRefused (scene.prompts, wizard, "Wrong file size, or cannot find this file!");
            EXPECT_EQ (buttonStates (wizard), kAtStart);
        }
    }

    folder.deleteRecursively();
}

// The download itself succeeds, but 300 bytes is below the minimum of 512. The refusal is
// therefore the same "Load File" warning a local file gets, and not the alert for a failed
// download.
TEST_F (LoadFirmwareStep, ADownloadedImageTooSmallToFlashIsRefusedWhenLoaded)
{
    const auto folder = testFolder ("small");
    server->writeFile (folder + "/firmware.xml", catalogueXml ({ { "187", "K7 Firmware", "1.06", "k7/1.06.bin" } }));
    server->writeFile (folder + "/k7/1.06.bin", imageBytes (300, 106));
    useFolder (folder);

    FirmwareUpgradeComponent wizard (ProductId (187), true, test.platform);
    test.prompts.versionChoices.push_back (pickVersion (0));

    wizard.loadFirmwareClicked();

    expectLoadRefused (test.prompts, wizard, "Wrong file size, or cannot find this file!");
    EXPECT_EQ (buttonStates (wizard), kAtStart);
    EXPECT_FALSE (wizard.getFirmwareFile().exists()) << "the downloaded file is removed all the same";
}

TEST_F (LoadFirmwareStep, CancellingTheFileChooserIsSilentAndItStartsAtTheLastFile)
{
    // The prefix fits the name rule for product 187, so the first run accepts the file under
    // whatever unused name is found.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("Tarvex_K7_KV_", ".bin");
    const auto image = imageBytes (600, 9);
    ASSERT_TRUE (file.replaceWithData (image.getData(), image.getSize()));

    FirmwareUpgradeComponent wizard (ProductId (187), false, test.platform);
    test.prompts.fileChoices.push_back (file);
    test.prompts.fileChoices.push_back (std::nullopt);

    wizard.loadFirmwareClicked();
    EXPECT_EQ (test.prompts.lastFileChooserStart, juce::File()) << "the chooser's own folder the first time";
    ASSERT_EQ (buttonStates (wizard), kImageLoaded);

    wizard.loadFirmwareClicked();

    // The second run opens the chooser at the file picked in the first. Cancelling keeps that file
    // remembered but takes the wizard from step 3 back to 2.
    EXPECT_EQ (test.prompts.lastFileChooserStart, file);
    EXPECT_TRUE (test.prompts.messageBoxes().empty());
    EXPECT_EQ (wizard.getFirmwareFile(), file);
    EXPECT_EQ (wizard.getCurrentStep(), 2);
    EXPECT_EQ (buttonStates (wizard), kAtStart);
    EXPECT_EQ (sessionImage (wizard), image) << "the session keeps the earlier image";
    file.deleteFile();
}

// The wizard's product and the session's can differ. The wizard's selects the catalogue entries,
// while the session keeps the product it was created with, and that one decides which file names
// are accepted.
TEST_F (LoadFirmwareStep, TheCatalogueUsesTheWizardsProductAndTheNameRuleTheSessions)
{
    const auto folder = serveCatalogue();
    useFolder (folder);
    // A K5 name, which product 187 would refuse. Its acceptance at the end shows that the
    // session's product is the one consulted.
    const auto k5File = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("Tarvex_K5_Ostrel_", ".bin");
    const auto image = imageBytes (700, 11);
    ASSERT_TRUE (k5File.replaceWithData (image.getData(), image.getSize()));

    // No product identified: the session is created for 2000, the file chooser accepts any name.
    FirmwareUpgradeComponent wizard (ProductId (kUnknownProductId), true, test.platform);
    test.prompts.fileChoices.push_back (k5File);
    wizard.loadFirmwareClicked();
    ASSERT_EQ (sessionImage (wizard), image);

    // The debug key makes the wizard's product 187: the catalogue is fetched for it.
    wizard.keyPressed (juce::KeyPress ('T'));
    ASSERT_EQ (wizard.getProductId().id(), 187);

    // Cancelled, so the session from the first run stays as it is; that the version dialog appears
    // at all proves the catalogue was fetched for 187.
    test.prompts.versionChoices.push_back (cancelVersionDialog);
    wizard.loadFirmwareClicked();
    EXPECT_EQ (countShown (test.prompts, "version"), 1);

    // Without a catalogue the name rule is still the session's: 2000 accepts the K5 name.
    test.platform.firmwareServerBaseUrl = "https://127.0.0.1:" + juce::String (closedPort()) + "/";
    // Nothing listens on the closed port, so the catalogue stays empty and the step falls back to
    // the file chooser, which gets the same K5 file again.
    test.prompts.fileChoices.push_back (k5File);
    test.prompts.shown.clear();
    wizard.loadFirmwareClicked();

    EXPECT_TRUE (test.prompts.messageBoxes().empty());
    EXPECT_EQ (wizard.getCurrentStep(), 3);
    // Still the unknown product, although the wizard itself has been at 187 since the key press.
    EXPECT_EQ (wizard.getMidiInputHandler()->getProductId().id(), kUnknownProductId);

    k5File.deleteFile();
}
