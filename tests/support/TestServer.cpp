/*
 * Runs a firmware server as a child process and steers it through files in a temporary root
 * folder. The constructor makes that folder, starts the script on it and waits for a port file,
 * which supplies the ports for the base URLs. A failure lands in startError instead of an
 * exception, so check that before using the URLs. Tests then put content and JSON route
 * descriptions below the root, and the server's request log there shows what was fetched.
 */
#include "TestServer.h"

#include <gtest/gtest.h>

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace zentor::testing
{
namespace
{

constexpr int kServerStartLimitMs = 20000;

juce::String environmentValue (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String (value) : juce::String();
}

/** The server is a Linux program, also for the Windows build's tests under Wine: it is given Unix
    paths, which Wine's kernel32 tells. */
juce::String serverPath (const juce::File& file)
{
#if JUCE_WINDOWS
    using UnixFileName = char*(__cdecl*) (const wchar_t*);

    if (auto* kernel = GetModuleHandleW (L"kernel32.dll"))
    {
        // Wine alone exports this function; on real Windows the lookup gives null and the Windows
        // path below is returned.
        if (auto unixFileName = reinterpret_cast<UnixFileName> (reinterpret_cast<void*> (GetProcAddress (kernel, "wine_get_unix_file_name"))))
        {
            if (auto* name = unixFileName (file.getFullPathName().toWideCharPointer()))
            {
                const juce::String path (name);
                // The name lives on the process heap and is freed there, once path holds its own
                // copy.
                HeapFree (GetProcessHeap(), 0, name);
                return path;
            }
        }
    }
#endif

    return file.getFullPathName();
}

juce::var routeToVar (const Route& route)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("status", route.status);

    // A body that is set but empty is still written, which keeps it distinct from no body, where
    // the file at the path answers.
    if (route.body.has_value())
        object->setProperty ("body", *route.body);

    if (route.location.isNotEmpty())
        object->setProperty ("location", route.location);

    // "none" stays text; other values become 64-bit integers, so a size such as 5000000000
    // survives.
    if (route.contentLength.has_value())
        object->setProperty ("contentLength", *route.contentLength == "none" ? juce::var ("none") : juce::var (route.contentLength->getLargeIntValue()));

    // 0 is a real value here, a cut before the first byte, so -1 marks unset; for the delay and
    // chunk fields below, 0 itself means unset.
    if (route.truncateAt >= 0)
        object->setProperty ("truncateAt", route.truncateAt);

    if (route.delayMs > 0)
        object->setProperty ("delayMs", route.delayMs);

    if (route.chunkBytes > 0)
        object->setProperty ("chunkBytes", route.chunkBytes);

    if (route.chunkIntervalMs > 0)
        object->setProperty ("chunkIntervalMs", route.chunkIntervalMs);

    if (route.pauseAt >= 0)
    {
        object->setProperty ("pauseAt", route.pauseAt);
        object->setProperty ("pauseMs", route.pauseMs);
    }

    if (route.hang)
        object->setProperty ("hang", true);

    // The var takes over the object by reference count, so the unique_ptr has to give it up or it
    // would be deleted twice.
    return juce::var (object.release());
}

} // namespace

Route Route::redirectTo (const juce::String& location, int status)
{
    Route route;
    route.status = status;
    route.location = location;
    // Set although empty, so that a redirect does not send the file at its path.
    route.body = juce::String();
    return route;
}

Route Route::withStatus (int status, const juce::String& body)
{
    Route route;
    route.status = status;
    route.body = body;
    return route;
}

TestServer::TestServer (Certificate certificate)
{
    trustTestAuthority();

    const auto tlsDir = environmentValue ("SOURCES_TEST_TLS_DIR");
    const auto script = environmentValue ("SOURCES_TEST_SERVER_SCRIPT");

    if (tlsDir.isEmpty() || script.isEmpty())
    {
        startError = "SOURCES_TEST_TLS_DIR / SOURCES_TEST_SERVER_SCRIPT not set: run the suite through "
                     "the run-wrapped.sh beside its sources (ctest does)";
        return;
    }

    root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sources-tests-server", {});

    if (! root.createDirectory())
    {
        startError = "cannot create " + root.getFullPathName();
        return;
    }

    const auto name = certificate == Certificate::trusted ? juce::String ("server") : juce::String ("untrusted-server");
    const auto dir = juce::File (tlsDir);

    const auto python = environmentValue ("SOURCES_TEST_PYTHON");
    const auto portFile = root.getChildFile ("ports");

    // The final 0 asks for neither stdout nor stderr, so no pipe can fill up and stall the server.
    if (! process.start (juce::StringArray { python.isNotEmpty() ? python : juce::String ("python3"), script,
                                             "--root", serverPath (root),
                                             "--cert", serverPath (dir.getChildFile (name + ".crt")),
                                             "--key", serverPath (dir.getChildFile (name + ".key")),
                                             "--port-file", serverPath (portFile) },
                         0))
    {
        startError = "cannot start python3 " + script;
        return;
    }

    // The server writes its two ports to the file once it listens. (A Windows test under Wine
    // could not read a Linux child's output.)
    for (int waited = 0; waited < kServerStartLimitMs && ! portFile.existsAsFile(); waited += 20)
        juce::Thread::sleep (20);

    // The HTTPS port comes first: "40123 40124" gives 40123 for HTTPS and 40124 for HTTP. After a
    // timeout the text is empty, both ports read as 0, and the check below reports it.
    const auto line = portFile.loadFileAsString();
    const auto ports = juce::StringArray::fromTokens (line.trim(), " ", {});
    httpsPort = ports[0].getIntValue();
    httpPort = ports[1].getIntValue();

    if (httpsPort <= 0 || httpPort <= 0)
        startError = "the test server wrote no ports within " + juce::String (kServerStartLimitMs) + " ms: " + line;
}

TestServer::~TestServer()
{
    // The order matters: a server left running would use up the whole five-second wait, and it
    // must be gone before the folder it serves from and logs to is deleted.
    if (process.isRunning())
        process.kill();

    process.waitForProcessToFinish (5000);

    if (root.isDirectory())
        root.deleteRecursively();
}

juce::String TestServer::httpsBase (const juce::String& folder) const
{
    // WinINet checks the certificate against the host's name only, never against an address.
#if JUCE_WINDOWS
    const juce::String host ("localhost");
#else
    const juce::String host ("127.0.0.1");
#endif
    return "https://" + host + ":" + juce::String (httpsPort) + "/" + folder + "/";
}

juce::String TestServer::httpBase (const juce::String& folder) const
{
    return "http://127.0.0.1:" + juce::String (httpPort) + "/" + folder + "/";
}

void TestServer::writeFile (const juce::String& path, const juce::String& text)
{
    writeFile (path, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

void TestServer::writeFile (const juce::String& path, const juce::MemoryBlock& bytes)
{
    const auto file = root.getChildFile (path);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << path;
}

void TestServer::writeRoute (const juce::String& path, const Route& route)
{
    // Single routes and sequences share this one file per path, so the later call replaces the
    // earlier one.
    writeFile (path + ".route", juce::JSON::toString (routeToVar (route)));
}

void TestServer::writeSequence (const juce::String& path, const std::vector<Route>& routes)
{
    juce::Array<juce::var> list;

    for (const auto& route : routes)
        list.add (routeToVar (route));

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("sequence", list);
    writeFile (path + ".route", juce::JSON::toString (juce::var (object.release())));
}

juce::StringArray TestServer::requestsUnder (const juce::String& folder) const
{
    juce::StringArray lines;
    lines.addLines (root.getChildFile ("requests.log").loadFileAsString());

    juce::StringArray paths;

    // The slash after the folder keeps "Suite.Load" from also matching requests below
    // "Suite.LoadTwice".
    for (const auto& line : lines)
        if (line.startsWith ("GET /" + folder + "/"))
            paths.add (line.fromFirstOccurrenceOf ("GET ", false, false));

    return paths;
}

juce::String testFolder (const juce::String& suffix)
{
    // Call this only while a test is running; GoogleTest gives null outside one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto name = juce::String (info->test_suite_name()) + "." + info->name();

    if (suffix.isNotEmpty())
        name << "." << suffix;

    // Parameterised tests have slashes in their names, which would nest folders: "All/Suite" and
    // "Test/0" give "AllSuite.Test0".
    return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-");
}

int closedPort()
{
    // Port 0 lets the system pick a free port; the socket closes on return, leaving just its
    // number.
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    return socket.getBoundPort();
}

juce::String catalogueXml (const std::vector<Entry>& entries, const juce::String& rootTag)
{
    juce::XmlElement root (rootTag);

    for (const auto& entry : entries)
    {
        auto* element = root.createNewChildElement ("firmware");

        if (entry.pid.isNotEmpty())
            element->setAttribute ("pid", entry.pid);

        if (entry.name.isNotEmpty())
            element->setAttribute ("name", entry.name);

        if (entry.version.isNotEmpty())
            element->setAttribute ("version", entry.version);

        if (entry.fw.isNotEmpty())
            element->setAttribute ("fw", entry.fw);
    }

    return root.toString();
}

} // namespace zentor::testing
