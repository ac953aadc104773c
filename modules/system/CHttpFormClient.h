// A small HTTP client that sends forms: GET, a POST of name=value pairs, or
// a multipart POST of text fields and files. All texts are narrow; the
// caller converts. Failures come back as results, never as exceptions.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

struct CPostArgument {
    std::string name;
    std::string value;  // a file argument: the path of the file
    bool isFile = false;
};

class CHttpFormClient {
public:
    static constexpr const char* kBoundary = "--MULTI-PARTS-FORM-DATA-BOUNDARY";

    CHttpFormClient() = default;
    virtual ~CHttpFormClient() = default;
    CHttpFormClient(const CHttpFormClient&) = delete;
    CHttpFormClient& operator=(const CHttpFormClient&) = delete;

    // A null user or password takes the one in the URL, if any.
    bool Connect(const char* url, const char* user, const char* password, const char* agent);
    // kind: 0 FTP, 1 HTTP, 2 HTTPS; port 0: the kind's default.
    virtual bool Open(const char* host, int port, const char* user, const char* password, int kind, const char* agent);
    void AddPostArg(const char* name, const char* value, bool isFile);
    // method 0 GET, 1 form POST, 2 multipart POST; 0 on failure.
    int Request(const char* path, int method, const char* referrer);
    // Bytes of the answer read into the buffer; 0 at its end or on failure.
    int Response(unsigned char* buffer, int size);
    void Close();

    // The parts of a URL as Connect splits it.
    struct UrlParts {
        std::string protocol, user, password, host, path;
        int port = 0;
        int kind = -1;  // -1: a protocol the client does not speak
    };
    static UrlParts SplitUrl(const std::string& url);
    // The multipart body of the arguments; false when a name, value or file
    // holds the boundary (the form could not be read back).
    bool BuildMultipartBody(std::string& body) const;
    // "Content Type" of the extension's class key, else application/octet-stream.
    static std::string ContentTypeOf(const std::string& path);

    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }
    int Kind() const { return m_kind; }
    const std::string& User() const { return m_user; }
    const std::string& Password() const { return m_password; }
    const std::string& LastPath() const { return m_lastPath; }

protected:
    virtual int PostMultipart(const char* path, const char* referrer);
    virtual int Post(const char* path, const char* referrer);
    virtual int Get(const char* path, const char* referrer);

private:
    void OpenRequest(const char* verb, const char* path, const char* referrer, DWORD flags);
    void CloseRequest();

    HINTERNET m_hInternet = nullptr;
    HINTERNET m_hConnect = nullptr;
    HINTERNET m_hRequest = nullptr;
    std::string m_host, m_user, m_password, m_lastPath;
    int m_port = 0;
    int m_kind = 1;
    std::vector<std::unique_ptr<CPostArgument>> m_args;
};
