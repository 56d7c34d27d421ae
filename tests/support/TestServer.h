#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace zentor::testing
{

/** How the test server answers one path; see firmware_server.py. */
struct Route
{
    int status = 200;
    std::optional<juce::String> body;          // else the file at the path, if any
    juce::String location;                     // a Location header, when not empty
    std::optional<juce::String> contentLength; // announced instead of the body's size; "none": no header
    int truncateAt = -1;                       // send only this many body bytes, then close
    int delayMs = 0;                           // pause between the headers and the body
    int chunkBytes = 0;                        // send the body in pieces of this size ...
    int chunkIntervalMs = 0;                   // ... this far apart
    int pauseAt = -1;                          // stop after this many body bytes ...
    int pauseMs = 0;                           // ... for this long, then send the rest
    bool hang = false;                         // read the request and never answer

    static Route redirectTo (const juce::String& location, int status = 302);
    static Route withStatus (int status, const juce::String& body = {});
};

/** A firmware server of the tests' own, a child process on 127.0.0.1: HTTPS with a certificate
    of the test authority (trusted for this process by run-wrapped.sh) or of one that nothing
    trusts, and the same files over plain HTTP on a second port. Every test works in a folder of
    its own below the server's root. */
class TestServer final
{
public:
    enum class Certificate
    {
        trusted,
        untrusted
    };

    explicit TestServer (Certificate certificate);
    ~TestServer();

    /** Empty once the server is listening; else why it is not. */
    const juce::String& getStartError() const noexcept { return startError; }

    /** "https://127.0.0.1:<port>/<folder>/" (localhost on Windows) and the same over plain http. */
    juce::String httpsBase (const juce::String& folder) const;
    juce::String httpBase (const juce::String& folder) const;

    /** Files and scripted answers, by path below the root ("folder/firmware.xml"). */
    void writeFile (const juce::String& path, const juce::String& text);
    void writeFile (const juce::String& path, const juce::MemoryBlock& bytes);
    void writeRoute (const juce::String& path, const Route& route);

    /** One answer per request in turn; the last one repeats. */
    void writeSequence (const juce::String& path, const std::vector<Route>& routes);

    /** The paths requested below a folder so far, in order ("/folder/firmware.xml"). */
    juce::StringArray requestsUnder (const juce::String& folder) const;

private:
    juce::File root;
    juce::ChildProcess process;
    int httpsPort = 0;
    int httpPort = 0;
    juce::String startError;

    JUCE_DECLARE_NON_COPYABLE (TestServer)
};

/** Makes the test authority trusted for the rest of the test program's run where the program
    itself must do it (Windows: the ROOT store of the Wine prefix). TestServer calls it. */
void trustTestAuthority();

/** A folder name unique to the running test (and to `suffix` within it). */
juce::String testFolder (const juce::String& suffix = {});

/** A port on 127.0.0.1 on which nothing listens. */
int closedPort();

/** A catalogue with one entry element per (pid, name, version, fw); an empty pid leaves the
    attribute out. */
struct Entry
{
    juce::String pid, name, version, fw;
};

juce::String catalogueXml (const std::vector<Entry>& entries, const juce::String& rootTag = "firmwares");

} // namespace zentor::testing
