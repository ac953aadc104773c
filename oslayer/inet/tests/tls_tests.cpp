// https against the peer serving TLS with a certificate of a test authority.
#include "peer_fixture.h"

namespace inet_tests {
namespace {

// https is real TLS with the certificate checked against the trusted
// authorities and the host name.
class InetTls : public InetPeer {
protected:
    void SetUp() override {
        dir = testsupport::DeviceRoot() + "/tls";
        std::string cmd = "mkdir -p " + dir + " && cd " + dir +
                          " && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf"
                          " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                          " -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA"
                          " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                          " -keyout srv.key -out srv.csr -subj /CN=backend"
                          " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                          " -out srv.pem -days 2 -extfile ext.cnf";
        // Skipping leaves peer null and the test body does not run. TearDown still does, and copes
        // because the handles are null.
        if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "openssl not available";
        peer = std::make_unique<BackendPeer>(R"({"routes": {"/s": {"body": "secret"}}})",
                                             std::vector<std::string>{"--tls-cert", dir + "/srv.pem", "--tls-key",
                                                                      dir + "/srv.key"});
    }
    void TearDown() override {
        InetPeer::TearDown();
        // The trusted file belongs to no handle, so it would otherwise carry over into the next
        // test.
        oslayer::inet::SetTrustedCaFile("");
    }
    std::string dir;
};

// Both checks pass here: the authority is trusted before the request goes out, and the address
// connected to is the one in the certificate.
TEST_F(InetTls, TrustedCertificateIsAccepted) {
    oslayer::inet::SetTrustedCaFile(dir + "/ca.pem");
    Open("GET", "/s", "HTTP/1.1", INTERNET_FLAG_SECURE);
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0)) << GetLastError();
    EXPECT_EQ(ReadAll(64), "secret");
}

// The order matters: the first request runs before the authority is trusted, so the chain fails.
// The second runs after, so only the name is left to fail.
TEST_F(InetTls, UntrustedOrMisnamedCertificateIsRefused) {
    Open("GET", "/s", "HTTP/1.1", INTERNET_FLAG_SECURE);
    EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(session);
    // Nulled so that TearDown does not close them a second time if the next Open stops early.
    request = connection = session = nullptr;

    oslayer::inet::SetTrustedCaFile(dir + "/ca.pem");
    // The name localhost reaches the same peer but is not in the certificate.
    Open("GET", "/s", "HTTP/1.1", INTERNET_FLAG_SECURE, "localhost");
    EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_SEC_CERT_CN_INVALID));
}

}  // namespace
}  // namespace inet_tests
