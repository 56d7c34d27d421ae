/*
 * Runs the catalogue fetch against a local test server and checks both what it reports and what it
 * does to the caller's tree. A fetch makes two requests to the same address, a probe for
 * reachability and then the read, so a test that needs different answers queues them in that order
 * with writeSequence. A failed probe gives the unavailable text, a failed read or an unusable body
 * gives the connection text, and a good catalogue without the product gives the no-match text. The
 * caller's tree stays as it was on the first two and is replaced on the last. The answers must be
 * set up before the fetch starts.
 */
#include "ServerFixture.h"

#include "Wine.h"
#include "firmware/FirmwareCatalogue.h"

#include <functional>

using namespace zentor;
using namespace zentor::testing;

namespace
{

// The texts are written out here rather than taken from the code under test, so a change of
// wording shows up as a failing test.
const juce::String kUnknownProduct = "Cannot fetch firmware details for Unknown product";
const juce::String kUnavailable = "The firmware server is currently unavailable.";
const juce::String kConnectionError = "Error connecting to server";
const juce::String kNoMatch = "No firmware matches in the server, please try again manually!";

// The two products alternate, so the expected lists below prove that entries are picked out one by
// one and keep their order: 187 must give b then d, 171 must give a then c.
const std::vector<Entry> kMixedEntries {
    { "171", "Q9 Ostrel", "a", "q9/a.bin" },
    { "187", "K7 Firmware", "b", "k7/b.bin" },
    { "171", "Q9 Ostrel", "c", "q9/c.bin" },
    { "187", "K7 Firmware", "d", "k7/d.bin" },
};

/** The caller's list as the step passes it, with a marker that shows whether it was left alone. */
struct CallerList
{
    // Both members refer to the same node, so the marker added through tree is seen through
    // original too.
    CallerList() { tree.appendChild (juce::ValueTree ("marker"), nullptr); }

    // Comparing two ValueTrees asks whether they share one node, not whether they look alike. The
    // first test therefore notices a tree that was swapped for another, and the other two notice a
    // change made inside the same node.
    bool isUntouched() const
    {
        return tree == original && tree.getNumChildren() == 1 && tree.getChild (0).hasType ("marker");
    }

    juce::ValueTree tree { "firmwares" };
    // Copying a ValueTree copies a reference, which keeps the first node alive after tree is
    // assigned a new one. Members are initialised in the order they are declared, so this one has
    // to stay below tree.
    const juce::ValueTree original = tree;
};

// Lists the entries as pid:version, for example "187:b,187:d", so that one comparison covers
// choice, order and number.
juce::String versions (const juce::ValueTree& list)
{
    juce::StringArray result;

    for (const auto& entry : list)
        result.add (entry["pid"].toString() + ":" + entry["version"].toString());

    return result.joinIntoString (",");
}

// Needs a depth of at least 2, as the root and the entry are part of it. A depth of 5 puts three
// elements inside the entry.
juce::String nestedEntry (int depth)
{
    // The root is one level, the entry another; the rest is inside the entry.
    return "<firmwares><firmware pid=\"187\" version=\"deep\">"
        + juce::String::repeatedString ("<n>", depth - 2) + juce::String::repeatedString ("</n>", depth - 2)
        + "</firmware></firmwares>";
}

/** The fetch's failure as both front ends show it (its one text); ok when it succeeded. */
juce::Result fetchList (int product, juce::ValueTree& list, const juce::String& base)
{
    // The fetch returns an optional that holds a failure, so having a value means it went wrong.
    const auto failure = fetchFirmwareList (product, list, base);
    return failure.has_value() ? juce::Result::fail (firmwareFailureText (*failure)) : juce::Result::ok();
}

} // namespace

class Catalogue : public ServerFixture
{
};

TEST_F (Catalogue, KeepsTheProductsEntriesInDocumentOrder)
{
    const auto folder = testFolder();
    server->writeFile (folder + "/firmware.xml", catalogueXml (kMixedEntries));

    CallerList list;
    const auto result = fetchList (187, list.tree, server->httpsBase (folder));

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (versions (list.tree), "187:b,187:d");
    EXPECT_EQ (list.tree.getChild (0)["fw"].toString(), "k7/b.bin");
    EXPECT_EQ (list.tree.getChild (1)["name"].toString(), "K7 Firmware");
    // The first node must still hold its marker: other holders of the caller's old tree see no
    // change.
    EXPECT_TRUE (list.original.getChild (0).hasType ("marker")) << "replaced, not changed in place";

    // The probe, then the read, both of the catalogue's address.
    EXPECT_EQ (server->requestsUnder (folder), juce::StringArray ("/" + folder + "/firmware.xml", "/" + folder + "/firmware.xml"));
}

// Neither the root's tag nor the entries' tags are fixed. The pids " 187" and "187abc" both read
// as 187, so two of the three images stay, along with attributes and children that the fetch
// itself has no use for.
TEST_F (Catalogue, AnyRootTagIsAcceptedAndTheDocumentKeptAsItIs)
{
    const auto folder = testFolder();
    server->writeFile (folder + "/firmware.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<catalogue vendor=\"zentor\">\n"
                       "  <!-- newest first -->\n"
                       "  <image pid=\" 187\" name=\"K7\" version=\"1.05\" fw=\"k7/1.05.bin\" size=\"1024\"><notes lang=\"en\"/></image>\n"
                       "  <image pid=\"157\" name=\"K5\" version=\"2.00\" fw=\"k5/2.00.bin\"/>\n"
                       "  <image pid=\"187abc\" name=\"K7 &amp; co\" version=\"1.04\"/>\n"
                       "</catalogue>\n");

    CallerList list;
    ASSERT_TRUE (fetchList (187, list.tree, server->httpsBase (folder)).wasOk());

    EXPECT_EQ (list.tree.getType().toString(), "catalogue");
    EXPECT_EQ (list.tree["vendor"].toString(), "zentor");
    ASSERT_EQ (list.tree.getNumChildren(), 2);
    EXPECT_EQ (list.tree.getChild (0)["size"].toString(), "1024");
    EXPECT_EQ (list.tree.getChild (0).getChild (0).getType().toString(), "notes");
    // The escaped ampersand in the document arrives decoded.
    EXPECT_EQ (list.tree.getChild (1)["name"].toString(), "K7 & co");
}

TEST_F (Catalogue, EveryFailureComesFromTheServersState)
{
    // One row per server state. replacesList tells whether the caller's tree is expected to be
    // swapped for an empty one, which happens when the catalogue was read properly but has nothing
    // for the product.
    struct Case
    {
        const char* state;
        std::function<void (const juce::String& folder)> serve;
        juce::String expected;
        bool replacesList;
    };

    // The text is captured by value because the returned function runs later, in the loop, when
    // the argument is gone. The same holds for the route below.
    const auto file = [] (const juce::String& text)
    {
        return [text] (const juce::String& folder)
        { server->writeFile (folder + "/firmware.xml", text); };
    };

    const auto route = [] (const Route& r)
    {
        return [r] (const juce::String& folder)
        { server->writeRoute (folder + "/firmware.xml", r); };
    };

    // Also sent along with the error statuses, so that a fetch which ignored the status would
    // succeed and be noticed.
    const auto valid = catalogueXml (kMixedEntries);

    Route truncatedTransfer;
    truncatedTransfer.body = valid;
    // Half of the body is sent, so the client has to notice that the transfer ended early.
    truncatedTransfer.truncateAt = valid.length() / 2;

    // The rows run from the probe through the read to the filter. The HTML page fails because its
    // meta, p and br tags are never closed. In the row for other products, "1870" begins with the
    // wanted digits but reads as a different number, and "-187" differs by its sign.
    const Case cases[] {
        { "probe answered 404", route (Route::withStatus (404, valid)), kUnavailable, false },
        { "probe answered 500", route (Route::withStatus (500, valid)), kUnavailable, false },
        { "probe answered 304", route (Route::withStatus (304)), kUnavailable, false },
        { "an HTML page with status 200",
          file ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Maintenance</title></head>"
                "<body><p>Back soon<br></body></html>"),
          kConnectionError, false },
        { "plain text with status 200", file ("Service temporarily unavailable"), kConnectionError, false },
        { "an empty body", route (Route::withStatus (200)), kConnectionError, false },
        { "a transfer cut off before the announced length", [truncatedTransfer] (const juce::String& folder)
          {
              // The first answer goes to the probe, which passes on its status alone. The second
              // goes to the read, so the cut is met there and gives the connection text.
              server->writeSequence (folder + "/firmware.xml", { Route::withStatus (200), truncatedTransfer });
          },
          kConnectionError, false },
        { "a document cut off", file (valid.substring (0, valid.lastIndexOf ("</"))), kConnectionError, false },
        { "the read answered 404 after the probe", [valid] (const juce::String& folder)
          {
              // Both bodies are a good catalogue, so the read's own status must be what fails it.
              server->writeSequence (folder + "/firmware.xml", { Route::withStatus (200, valid), Route::withStatus (404, valid) });
          },
          kConnectionError, false },
        { "a root without entries", file ("<firmwares/>"), kNoMatch, true },
        { "entries for other products only", file (catalogueXml ({ { "171" }, { "157" }, { "-187" }, { "1870" } })), kNoMatch, true },
        { "entries without pid", file ("<firmwares><f name=\"K7\" version=\"1\" fw=\"a.bin\"/><f pid=\"\"/><f pid=\"k7\"/></firmwares>"), kNoMatch, true },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.state);
        // The row's index gives each case a folder of its own, which keeps its routes and requests
        // apart from the others.
        const auto folder = testFolder (juce::String (static_cast<int> (i)));
        c.serve (folder);

        CallerList list;
        const auto result = fetchList (187, list.tree, server->httpsBase (folder));

        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), c.expected);

        if (c.replacesList)
        {
            // A different node of the same type without children: the marker must not survive in
            // the new tree.
            EXPECT_FALSE (list.tree == list.original);
            EXPECT_EQ (list.tree.getType().toString(), "firmwares");
            EXPECT_EQ (list.tree.getNumChildren(), 0);
        }
        else
        {
            EXPECT_TRUE (list.isUntouched());
        }
    }
}

TEST_F (Catalogue, NoProductNumberMeansNoRequest)
{
    const auto folder = testFolder();
    server->writeFile (folder + "/firmware.xml", catalogueXml (kMixedEntries));

    // These numbers are turned down before any connection is made, although the server is ready
    // with a good catalogue.
    for (auto product : { 2000, -1, -187, std::numeric_limits<int>::min() })
    {
        CallerList list;
        const auto result = fetchList (product, list.tree, server->httpsBase (folder));

        EXPECT_EQ (result.getErrorMessage(), kUnknownProduct) << product;
        EXPECT_TRUE (list.isUntouched()) << product;
    }

    // Checked after all four fetches, so a single request from any of them fails it.
    EXPECT_TRUE (server->requestsUnder (folder).isEmpty());

    // The same server answers any other number: it was the number that held the fetch back.
    CallerList list;
    // An ok result has an empty error message, so comparing with empty text also prints the
    // message when the fetch fails.
    EXPECT_EQ (fetchList (171, list.tree, server->httpsBase (folder)).getErrorMessage(), "");
    EXPECT_EQ (versions (list.tree), "171:a,171:c");
}

TEST_F (Catalogue, NoServerListeningIsUnavailable)
{
    CallerList list;
    // Nothing listens on this port, so the connection itself is refused and the probe has no
    // status to judge.
    const auto base = "https://127.0.0.1:" + juce::String (closedPort()) + "/tarvex/";
    EXPECT_EQ (fetchList (187, list.tree, base).getErrorMessage(), kUnavailable);
    EXPECT_TRUE (list.isUntouched());
}

TEST_F (Catalogue, AServerWithAnUntrustedCertificateIsUnavailable)
{
    TestServer impostor (TestServer::Certificate::untrusted);
    ASSERT_TRUE (impostor.getStartError().isEmpty()) << impostor.getStartError();

    const auto folder = testFolder();
    // A good catalogue waits here, so the certificate is the one thing that can stop the fetch.
    impostor.writeFile (folder + "/firmware.xml", catalogueXml (kMixedEntries));

    CallerList list;
    EXPECT_EQ (fetchList (187, list.tree, impostor.httpsBase (folder)).getErrorMessage(), kUnavailable);
    EXPECT_TRUE (list.isUntouched());
    EXPECT_TRUE (impostor.requestsUnder (folder).isEmpty()) << "no request goes over an unchecked connection";
}

// Calls the probe on its own. The edges of the range are 200 and 299 inside, 300 outside. The 302
// is sent without a Location, so there is nowhere to go and it counts as the answer itself.
TEST_F (Catalogue, ReachabilityIsA2xxStatus)
{
    const struct
    {
        int status;
        bool reachable;
    } cases[] {
        { 200, true },
        { 204, true },
        { 299, true },
        { 300, false },
        { 302, false },
        { 400, false },
        { 401, false },
        { 404, false },
        { 500, false },
        { 503, false },
    };

    for (const auto& c : cases)
    {
        const auto folder = testFolder (juce::String (c.status));
        server->writeRoute (folder + "/firmware.xml", Route::withStatus (c.status, "<firmwares/>"));
        EXPECT_EQ (isServerReachable (juce::URL (server->httpsBase (folder) + "firmware.xml")), c.reachable) << c.status;
    }

    // Without a connection the result is simply false, the same as for an error status.
    EXPECT_FALSE (isServerReachable (juce::URL ("https://127.0.0.1:" + juce::String (closedPort()) + "/firmware.xml")));
}

// Covers the five redirect statuses with relative and absolute targets, all of which stay on
// https. A relative target is resolved against the address that was asked for.
TEST_F (Catalogue, HttpsRedirectsAreFollowed)
{
    const struct
    {
        const char* kind;
        int status;
        bool absolute;
    } cases[] {
        { "relative 302", 302, false },
        { "absolute 301", 301, true },
        { "relative 303", 303, false },
        { "absolute 307", 307, true },
        { "relative 308", 308, false },
    };

    for (const auto& c : cases)
    {
        // The status serves as the folder's suffix, so two rows with the same status would share a
        // folder.
        const auto folder = testFolder (juce::String (c.status));
        server->writeFile (folder + "/moved/firmware.xml", catalogueXml (kMixedEntries));
        // The route stays in place for both requests, so the probe and the read each have to
        // follow it.
        server->writeRoute (folder + "/firmware.xml",
                            Route::redirectTo (c.absolute ? server->httpsBase (folder) + "moved/firmware.xml"
                                                          : juce::String ("moved/firmware.xml"),
                                               c.status));

        CallerList list;
        const auto result = fetchList (187, list.tree, server->httpsBase (folder));
        EXPECT_TRUE (result.wasOk()) << c.kind << ": " << result.getErrorMessage();
        EXPECT_EQ (versions (list.tree), "187:b,187:d") << c.kind;
    }
}

TEST_F (Catalogue, ARedirectToPlainHttpIsNeverFollowed)
{
    // The plain http address serves a good catalogue: following the redirect would succeed.
    const auto folder = testFolder();
    server->writeFile (folder + "/plain/firmware.xml", catalogueXml (kMixedEntries));
    const auto plainAddress = server->httpBase (folder) + "plain/firmware.xml";

    // The probe meets the redirect first, so the fetch ends there with the unavailable text and no
    // read takes place.
    server->writeRoute (folder + "/firmware.xml", Route::redirectTo (plainAddress));
    CallerList probeRedirected;
    EXPECT_EQ (fetchList (187, probeRedirected.tree, server->httpsBase (folder)).getErrorMessage(), kUnavailable);
    EXPECT_TRUE (probeRedirected.isUntouched());

    // The probe passes; the read is redirected.
    const auto readFolder = testFolder ("read");
    // Here the refusal falls to the read, hence the connection text. It points at the same plain
    // address as above.
    server->writeSequence (readFolder + "/firmware.xml", { Route::withStatus (200, "<firmwares/>"), Route::redirectTo (plainAddress) });
    CallerList readRedirected;
    EXPECT_EQ (fetchList (187, readRedirected.tree, server->httpsBase (readFolder)).getErrorMessage(), kConnectionError);
    EXPECT_TRUE (readRedirected.isUntouched());

    // Both redirects lead to this one path, so a single look at the server's list after the two
    // fetches covers them both.
    EXPECT_FALSE (server->requestsUnder (folder).contains ("/" + folder + "/plain/firmware.xml"));
}

TEST_F (Catalogue, AServerOnPlainHttpIsReadAsItIs)
{
    // Only a request that started on https must stay there (the demo serves its catalogue locally
    // over plain http; the shipped build only takes an https base address).
    const auto folder = testFolder();
    server->writeFile (folder + "/moved/firmware.xml", catalogueXml (kMixedEntries));
    // The relative target stays on http, the scheme the request started with, so the fetch follows
    // it.
    server->writeRoute (folder + "/firmware.xml", Route::redirectTo ("moved/firmware.xml"));

    CallerList list;
    const auto result = fetchList (187, list.tree, server->httpBase (folder));
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (versions (list.tree), "187:b,187:d");
}

TEST_F (Catalogue, AtMostFiveRedirectsAreFollowed)
{
    // hops redirects: firmware.xml -> r1 -> ... -> r<hops-1> -> final.xml
    const auto serveChain = [] (const juce::String& folder, int hops)
    {
        // With hops = 3 the loop writes firmware.xml to r1, r1 to r2 and r2 to final.xml: three
        // redirects before the catalogue.
        server->writeFile (folder + "/final.xml", catalogueXml (kMixedEntries));

        for (int i = 0; i < hops; ++i)
        {
            const auto from = i == 0 ? juce::String ("firmware.xml") : "r" + juce::String (i);
            const auto to = i == hops - 1 ? juce::String ("final.xml") : "r" + juce::String (i + 1);
            server->writeRoute (folder + "/" + from, Route::redirectTo (to));
        }
    };

    // Five is the last number that passes, and six is the first that fails. The longer chain
    // already ends the probe, which is why the text is the unavailable one.
    for (int hops : { 5, 6 })
    {
        const auto folder = testFolder (juce::String (hops));
        serveChain (folder, hops);

        CallerList list;
        const auto result = fetchList (187, list.tree, server->httpsBase (folder));

        if (hops == 5)
            EXPECT_TRUE (result.wasOk()) << hops << ": " << result.getErrorMessage();
        else
            EXPECT_EQ (result.getErrorMessage(), kUnavailable) << hops;
    }

    const auto loop = testFolder ("loop");
    server->writeRoute (loop + "/firmware.xml", Route::redirectTo ("firmware.xml"));
    CallerList looped;
    EXPECT_EQ (fetchList (187, looped.tree, server->httpsBase (loop)).getErrorMessage(), kUnavailable);
    // The read is never reached, so all six requests come from the probe.
    EXPECT_EQ (server->requestsUnder (loop).size(), 6) << "the first request and five redirects";

    const auto nowhere = testFolder ("nowhere");
    // A redirect status without a Location cannot be followed and must end the fetch as an answer
    // outside 2xx.
    server->writeRoute (nowhere + "/firmware.xml", Route::withStatus (302));
    CallerList withoutLocation;
    EXPECT_EQ (fetchList (187, withoutLocation.tree, server->httpsBase (nowhere)).getErrorMessage(), kUnavailable);
}

TEST_F (Catalogue, OversizeBodiesAreRefused)
{
    const auto valid = catalogueXml (kMixedEntries);
    // Blanks after the root element leave the XML valid, so the size can be set to the byte
    // without changing the content. The length is counted in characters and matches the bytes as
    // long as the catalogue is plain ASCII.
    const auto padded = [&valid] (juce::int64 size)
    {
        return valid + juce::String::repeatedString (" ", static_cast<int> (size - valid.length()));
    };

    const auto atLimit = padded (kMaxCatalogueBytes);
    const auto overLimit = padded (kMaxCatalogueBytes + 1);

    Route announced;
    announced.body = overLimit;

    Route unannounced;
    unannounced.body = overLimit;
    // With no length to go by, the client has to count what it receives and stop once the limit is
    // passed.
    unannounced.contentLength = "none";

    Route overAnnounced; // says more than it sends: refused on the header alone
    // The real body is small and valid, so a fetch that looked only at the received bytes would
    // accept it.
    overAnnounced.body = valid;
    overAnnounced.contentLength = juce::String (kMaxCatalogueBytes + 1);

    Route atLimitUnannounced;
    atLimitUnannounced.body = atLimit;
    atLimitUnannounced.contentLength = "none";

    const struct
    {
        const char* kind;
        Route route;
        juce::String expected;
    } cases[] {
        { "at the limit", Route::withStatus (200, atLimit), {} },
        { "at the limit, length not announced", atLimitUnannounced, {} },
        { "one byte over", announced, kConnectionError },
        { "one byte over, length not announced", unannounced, kConnectionError },
        { "announced over the limit", overAnnounced, kConnectionError },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto folder = testFolder (juce::String (static_cast<int> (i)));
        // The probe gets a plain 200, so the oversize answer is met by the read.
        server->writeSequence (folder + "/firmware.xml", { Route::withStatus (200), cases[i].route });

        CallerList list;
        const auto result = fetchList (187, list.tree, server->httpsBase (folder));
        EXPECT_EQ (result.getErrorMessage(), cases[i].expected) << cases[i].kind;
        // Expected text is empty on success, so this reads: the list is untouched exactly when a
        // failure is expected.
        EXPECT_EQ (list.isUntouched(), cases[i].expected.isNotEmpty()) << cases[i].kind;
    }
}

TEST_F (Catalogue, DeeplyNestedBodiesAreRefusedBeforeParsing)
{
    // 200000 levels would overflow the stack of the recursive parser: the test would crash.
    const struct
    {
        int depth;
        juce::String expected;
    } cases[] {
        { kMaxCatalogueDepth, {} },
        { kMaxCatalogueDepth + 1, kConnectionError },
        { 200000, kConnectionError },
    };

    for (const auto& c : cases)
    {
        const auto folder = testFolder (juce::String (c.depth));
        server->writeFile (folder + "/firmware.xml", nestedEntry (c.depth));

        CallerList list;
        EXPECT_EQ (fetchList (187, list.tree, server->httpsBase (folder)).getErrorMessage(), c.expected) << c.depth;
    }
}

TEST_F (Catalogue, AServerThatAcceptsAndNeverAnswersIsGivenUp)
{
    // Both ends come from the client's own time-outs, which JUCE sets on its WinINet session.
    if (isRunningUnderWine())
        GTEST_SKIP() << "Wine 8's WinINet ignores the receive time-outs set on a session (a FIXME in its log) "
                        "and ends no blocked read when the request is closed: the fetch would wait for ever";

    // A listener that completes connections and never says a word: the probe's time-out ends it.
    juce::StreamingSocket silent;
    // Port 0 lets the system choose a free one, read back below. The system completes connections
    // to a listening socket by itself, so the client connects and then waits for an answer that
    // does not come.
    ASSERT_TRUE (silent.createListener (0, "127.0.0.1"));

    CallerList probed;
    const auto base = "https://127.0.0.1:" + juce::String (silent.getBoundPort()) + "/";
    EXPECT_EQ (fetchList (187, probed.tree, base).getErrorMessage(), kUnavailable);
    EXPECT_TRUE (probed.isUntouched());

    // The probe is answered, the read never is: the read's own time-out ends it.
    const auto folder = testFolder();
    Route hang;
    hang.hang = true;
    // The same silence gives another text here than above, because the probe has already passed
    // and the read is what fails.
    server->writeSequence (folder + "/firmware.xml", { Route::withStatus (200), hang });

    CallerList read;
    EXPECT_EQ (fetchList (187, read.tree, server->httpsBase (folder)).getErrorMessage(), kConnectionError);
    EXPECT_TRUE (read.isUntouched());
}
