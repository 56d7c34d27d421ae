#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

#include <gtest/gtest.h>

#include <wincrypt.h>
#include <windows.h>

#include <vector>

namespace zentor::testing
{
namespace
{

/** Trusts the test authority for the run. WinINet checks server certificates against the Windows
    ROOT store, so the authority goes there (in a Wine prefix made for the tests) while the tests
    run, and is removed again when they end. */
class TestAuthorityInRootStore final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const auto tlsDir = juce::SystemStats::getEnvironmentVariable ("SOURCES_TEST_TLS_DIR", {});
        ASSERT_TRUE (tlsDir.isNotEmpty()) << "run sources_tests.exe through tests/sources/run-wine.sh";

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
    }

    void TearDown() override
    {
        if (added != nullptr)
            CertDeleteCertificateFromStore (std::exchange (added, nullptr));

        if (store != nullptr)
            CertCloseStore (std::exchange (store, nullptr), 0);
    }

private:
    HCERTSTORE store = nullptr;
    PCCERT_CONTEXT added = nullptr;
};

// GoogleTest owns its environments.
const auto* const testAuthority = ::testing::AddGlobalTestEnvironment (std::make_unique<TestAuthorityInRootStore>().release());

} // namespace
} // namespace zentor::testing

#endif
