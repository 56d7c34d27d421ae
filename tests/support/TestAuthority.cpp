#include "TestServer.h"

#if JUCE_WINDOWS

#include <gtest/gtest.h>

#include <windows.h>

// Only after windows.h, whose types it uses.
#include <wincrypt.h>

#include <vector>

namespace zentor::testing
{
namespace
{

/** The test authority in the Windows ROOT store for as long as it lives. WinINet checks server
    certificates against that store, so the authority goes there (in a Wine prefix made for the
    tests) while the tests run, and is removed again when they end. */
class TestAuthorityInRootStore final
{
public:
    TestAuthorityInRootStore() { trust(); }

    ~TestAuthorityInRootStore()
    {
        // Committed at once as well: Wine would otherwise leave the authority in the prefix.
        if (added != nullptr && CertDeleteCertificateFromStore (std::exchange (added, nullptr)))
            CertControlStore (store, 0, CERT_STORE_CTRL_COMMIT, nullptr);

        if (store != nullptr)
            CertCloseStore (std::exchange (store, nullptr), 0);
    }

private:
    void trust()
    {
        const auto tlsDir = juce::SystemStats::getEnvironmentVariable ("SOURCES_TEST_TLS_DIR", {});
        ASSERT_TRUE (tlsDir.isNotEmpty()) << "run the suite through its run-wine.sh (ctest does)";

        const auto pem = juce::File (tlsDir).getChildFile ("trusted-ca.crt").loadFileAsString();
        DWORD size = 0;
        ASSERT_TRUE (CryptStringToBinaryA (pem.toRawUTF8(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
            << "no certificate in " << tlsDir;

        std::vector<BYTE> der (size);
        ASSERT_TRUE (CryptStringToBinaryA (pem.toRawUTF8(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr));

        store = CertOpenSystemStoreW (0, L"ROOT");
        ASSERT_NE (store, nullptr);
        ASSERT_TRUE (CertAddEncodedCertificateToStore (store, X509_ASN_ENCODING, der.data(), size,
                                                       CERT_STORE_ADD_REPLACE_EXISTING, &added))
            << "the ROOT store refused the test authority: error " << GetLastError();

        // Wine keeps a registry store's changes in memory until they are committed, while the
        // chain engine reads the registry: left so, the authority is not found, and WinINet calls
        // the one-certificate chain it is left with ERROR_INTERNET_SEC_CERT_REV_FAILED.
        ASSERT_TRUE (CertControlStore (store, 0, CERT_STORE_CTRL_COMMIT, nullptr))
            << "the ROOT store did not keep the test authority: error " << GetLastError();
    }

    HCERTSTORE store = nullptr;
    PCCERT_CONTEXT added = nullptr;
};

} // namespace

void trustTestAuthority()
{
    // Once, until the test program ends.
    static TestAuthorityInRootStore authority;
}

} // namespace zentor::testing

#else

namespace zentor::testing
{

void trustTestAuthority()
{
    // On Linux the suite's wrapper script trusts it for the process (with-test-authority.sh).
}

} // namespace zentor::testing

#endif
