/*
 * Sends forms through WinINet and hands the answer back piece by piece. Connect splits a URL and
 * gives the parts to Open, which creates the session and the connection; AddPostArg then collects
 * fields, Request sends them by the chosen method, and Response reads from the request that stays
 * open. A failed step throws FormError, which the public operation or the sending method catches
 * and turns into 0 or false. A successful Open clears the arguments and Request does not, so
 * fields are added after Open and go out again with a further POST.
 */
#include "CHttpFormClient.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "CDazovari.h"

namespace {

// An error inside an operation; caught by the operation itself.
struct FormError {
    // Names the step that failed; the catch blocks here do not read it.
    const char* text;
};

// Longer URL parts are cut to this length without an error.
constexpr size_t kUrlPartMax = 1023;

int DefaultPort(int kind) {
    if (kind == 0) return INTERNET_DEFAULT_FTP_PORT;
    if (kind == 2) return INTERNET_DEFAULT_HTTPS_PORT;
    return INTERNET_DEFAULT_HTTP_PORT;
}

std::string Cut(std::string text) {
    if (text.size() > kUrlPartMax) text.resize(kUrlPartMax);
    return text;
}

// Appends to bytes without clearing it, so the caller passes an empty string. True means that the
// file could be opened.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    const std::wstring wide = CDazovari::CToWString(path);
    HANDLE file = ::CreateFile(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char piece[1024];
    DWORD got = 0;
    while (::ReadFile(file, piece, sizeof(piece), &got, nullptr) && got > 0) bytes.append(piece, got);
    ::CloseHandle(file);
    return true;
}

}  // namespace

CHttpFormClient::UrlParts CHttpFormClient::SplitUrl(const std::string& url) {
    UrlParts p;
    std::string rest;
    const size_t colon = url.find(':');
    // A colon counts as the end of a protocol only when a slash follows. In "host:8080/x" a digit
    // follows, so the text is taken as an http address with a port.
    if (colon != std::string::npos && colon + 1 < url.size() && url[colon + 1] == '/') {
        p.protocol = url.substr(0, colon);
        // Skips "://". For "http:/" the colon is at 4 and the size is 6, so 7 lies past the end
        // and the rest becomes empty, where substr would throw.
        rest = colon + 3 <= url.size() ? url.substr(colon + 3) : std::string();
    } else {
        p.protocol = "http";
        rest = url;
    }
    const size_t at = rest.find('@');
    if (at != std::string::npos) {
        const size_t userColon = rest.find(':');
        // Credentials are split off only when a colon stands before the "@". In "host/a@b" there
        // is none, and the text stays whole.
        if (userColon != std::string::npos && userColon < at) {
            p.user = Cut(rest.substr(0, userColon));
            p.password = Cut(rest.substr(userColon + 1, at - userColon - 1));
            rest = rest.substr(at + 1);
        }
    }
    // Without a slash the position is npos, so the host part takes all the text and the path
    // becomes "/".
    const size_t slash = rest.find('/');
    const std::string hostPart = rest.substr(0, slash);
    const size_t portColon = hostPart.find(':');
    if (portColon != std::string::npos) {
        p.host = Cut(hostPart.substr(0, portColon));
        // Text without digits gives 0, which Open replaces by the default port.
        p.port = static_cast<int>(std::strtol(hostPart.c_str() + portColon + 1, nullptr, 10));
    } else {
        p.host = Cut(hostPart);
        p.port = p.protocol == "https" ? 443 : p.protocol == "ftp" ? 21 : 80;
    }
    p.path = slash == std::string::npos ? std::string("/") : Cut(rest.substr(slash));
    // "https" is tested first because it also begins with "http". Other protocols leave kind at
    // -1, and Connect refuses them.
    if (p.protocol.rfind("https", 0) == 0)
        p.kind = 2;
    else if (p.protocol.rfind("http", 0) == 0)
        p.kind = 1;
    else if (p.protocol.rfind("ftp", 0) == 0)
        p.kind = 0;
    p.protocol = Cut(p.protocol);
    return p;
}

// An empty but non-null user or password still overrides the one in the URL. The URL's path is not
// kept; Request takes its own.
bool CHttpFormClient::Connect(const char* url, const char* user, const char* password, const char* agent) {
    const UrlParts p = SplitUrl(url ? url : "");
    if (p.kind < 0) return false;
    return Open(p.host.c_str(), p.port, user ? user : p.user.c_str(), password ? password : p.password.c_str(), p.kind,
                agent);
}

bool CHttpFormClient::Open(const char* host, int port, const char* user, const char* password, int kind,
                           const char* agent) {
    try {
        // The handles are overwritten here, so a client that is already open has to be closed
        // first.
        m_hInternet = ::InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (!m_hInternet) throw FormError{"open internet failed..."};
        const int realPort = port == 0 ? DefaultPort(kind) : port;
        const DWORD service = kind == 0 ? INTERNET_SERVICE_FTP : INTERNET_SERVICE_HTTP;
        const DWORD flags = kind == 0 ? INTERNET_FLAG_PASSIVE : 0;
        // Empty credentials are passed as null, meaning none given.
        const char* u = user && *user ? user : nullptr;
        const char* w = password && *password ? password : nullptr;
        m_hConnect = ::InternetConnectA(m_hInternet, host, static_cast<INTERNET_PORT>(realPort), u, w, service, flags, 0);
        if (!m_hConnect) throw FormError{"connect failed..."};
        // Recorded only once the connection exists, so a failed Open leaves the previous values
        // and arguments in place.
        m_host = host ? host : "";
        m_port = realPort;
        m_kind = kind;
        m_user = user ? user : "";
        m_password = password ? password : "";
        m_args.clear();
        return true;
    } catch (const FormError&) {
        // The connection goes before the session it belongs to. Nulling both makes a later request
        // fail as not opened.
        if (m_hConnect) ::InternetCloseHandle(m_hConnect);
        if (m_hInternet) ::InternetCloseHandle(m_hInternet);
        m_hConnect = nullptr;
        m_hInternet = nullptr;
        return false;
    }
}

// Null texts become empty strings. Values are stored unchanged and a file is not read until the
// multipart body is built.
void CHttpFormClient::AddPostArg(const char* name, const char* value, bool isFile) {
    auto arg = std::make_unique<CPostArgument>();
    arg->name = name ? name : "";
    arg->value = value ? value : "";
    arg->isFile = isFile;
    m_args.push_back(std::move(arg));
}

void CHttpFormClient::CloseRequest() {
    if (m_hRequest) ::InternetCloseHandle(m_hRequest);
    m_hRequest = nullptr;
}

// An unknown method leaves the result at 0 and counts as a failure. After success the request
// stays open for Response, and the last path is updated only then.
int CHttpFormClient::Request(const char* path, int method, const char* referrer) {
    int result = 0;
    if (method == 0)
        result = Get(path, referrer);
    else if (method == 1)
        result = Post(path, referrer);
    else if (method == 2)
        result = PostMultipart(path, referrer);
    if (result == 0)
        CloseRequest();
    else
        m_lastPath = path ? path : "";
    return result;
}

// Throws on failure, so it has to be called inside a try block. The previous request is closed
// first, which drops any part of its answer not yet read.
void CHttpFormClient::OpenRequest(const char* verb, const char* path, const char* referrer, DWORD flags) {
    if (!m_hConnect) throw FormError{"handle not opened..."};
    CloseRequest();
    const char* accept[] = {"*/*", nullptr};
    if (m_kind == 2) flags |= INTERNET_FLAG_SECURE;
    m_hRequest = ::HttpOpenRequestA(m_hConnect, verb, path, "HTTP/1.0", referrer, accept, flags, 0);
    if (!m_hRequest) throw FormError{"request failed..."};
    // A length of -1 makes WinINet measure the zero-terminated text itself.
    if (!::HttpAddRequestHeadersA(m_hRequest, "Accept: */*\r\n", static_cast<DWORD>(-1),
                                  HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
        throw FormError{"additional header failed..."};
}

// 1 means that the request was sent. The HTTP status is not looked at, so a 404 gives 1 as well,
// and the collected arguments are not part of a GET.
int CHttpFormClient::Get(const char* path, const char* referrer) {
    try {
        OpenRequest("GET", path, referrer, INTERNET_FLAG_NO_CACHE_WRITE);
        if (!::HttpSendRequestW(m_hRequest, nullptr, 0, nullptr, 0)) throw FormError{"request failed..."};
        return 1;
    } catch (const FormError&) {
        return 0;
    }
}

int CHttpFormClient::Post(const char* path, const char* referrer) {
    try {
        OpenRequest("POST", path, referrer,
                    INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_FORMS_SUBMIT);
        std::string body;
        for (size_t i = 0; i < m_args.size(); ++i) {
            if (i) body += '&';
            // Fields a and b with values 1 and 2 give "a=1&b=2". Nothing is encoded here, so texts
            // holding "&" or "=" have to arrive already encoded.
            body += m_args[i]->name + "=" + m_args[i]->value;
        }
        static const char kType[] = "Content-Type: application/x-www-form-urlencoded\r\n";
        // The header length leaves out the terminating zero. A redirect waiting for confirmation
        // is reported as an error by WinINet but counts as sent here.
        if (!::HttpSendRequestA(m_hRequest, kType, static_cast<DWORD>(sizeof(kType) - 1), body.data(),
                                static_cast<DWORD>(body.size())) &&
            ::GetLastError() != ERROR_HTTP_REDIRECT_NEEDS_CONFIRMATION)
            throw FormError{"request failed..."};
        return 1;
    } catch (const FormError&) {
        return 0;
    }
}

// For "log.txt" the class key ".txt" is looked up. A name without a dot is looked up whole, and a
// key or value that is missing leaves the general type.
std::string CHttpFormClient::ContentTypeOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? path : path.substr(dot);
    std::string type = "application/octet-stream";
    HKEY key = nullptr;
    const std::wstring wideExt = CDazovari::CToWString(ext);
    if (::RegOpenKeyEx(HKEY_CLASSES_ROOT, wideExt.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        wchar_t text[512] = {};
        // One character less than the buffer holds, so the last zero survives even when the
        // registry value is stored without a terminator.
        DWORD kind = 0, size = sizeof(text) - sizeof(wchar_t);
        if (::RegQueryValueEx(key, L"Content Type", nullptr, &kind, reinterpret_cast<LPBYTE>(text), &size) ==
                ERROR_SUCCESS &&
            text[0])
            type = CDazovari::WCToString(text);
        ::RegCloseKey(key);
    }
    return type;
}

// Each argument becomes one part: delimiter line, headers, empty line, content. After a false
// result the body holds only the parts built so far and is not meant to be used.
bool CHttpFormClient::BuildMultipartBody(std::string& body) const {
    const std::string boundary = kBoundary;
    body.clear();
    for (const auto& arg : m_args) {
        if (arg->name.find(boundary) != std::string::npos || arg->value.find(boundary) != std::string::npos)
            return false;
        if (!arg->isFile) {
            // kBoundary itself begins with two dashes, so the delimiter lines begin with four.
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + arg->name + "\"\r\n\r\n" +
                    arg->value + "\r\n";
            continue;
        }
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + arg->name + "\"; filename=\"" +
                arg->value + "\"\r\nContent-Type: " + ContentTypeOf(arg->value) + "\r\n\r\n";
        std::string bytes;
        // A file that cannot be opened sends its header alone.
        if (ReadWholeFile(arg->value, bytes)) {
            if (bytes.find(boundary) != std::string::npos) return false;
            body += bytes;
        }
        body += "\r\n";
    }
    // The two dashes at the end mark the last delimiter; without arguments the body is this line
    // alone.
    body += "--" + boundary + "--\r\n";
    return true;
}

int CHttpFormClient::PostMultipart(const char* path, const char* referrer) {
    try {
        OpenRequest("POST", path, referrer,
                    INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_FORMS_SUBMIT);
        const std::string type = std::string("Content-Type: multipart/form-data; boundary=") + kBoundary + "\r\n";
        if (!::HttpAddRequestHeadersA(m_hRequest, type.c_str(), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW))
            throw FormError{"additional header failed..."};
        std::string body;
        // Built before anything is sent, so a refused form does not reach the server.
        if (!BuildMultipartBody(body)) throw FormError{"request failed"};
        char length[64] = {};
        // The buffer structure below carries no total size, so this header tells the server how
        // long the body is.
        std::snprintf(length, sizeof(length), "Content-Length: %zu\r\n", body.size());
        if (!::HttpAddRequestHeadersA(m_hRequest, length, static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW))
            throw FormError{"additional header failed..."};
        INTERNET_BUFFERSW in{};
        in.dwStructSize = sizeof(in);
        // Sending takes three steps: this call sends the headers, InternetWriteFile the body, and
        // HttpEndRequest completes the request. The answer can be read only after the last one.
        if (!::HttpSendRequestExW(m_hRequest, &in, nullptr, 0, 0)) throw FormError{"request failed"};
        DWORD written = 0;
        if (!::InternetWriteFile(m_hRequest, body.data(), static_cast<DWORD>(body.size()), &written))
            throw FormError{"request failed"};
        if (!::HttpEndRequestW(m_hRequest, nullptr, 0, 0)) throw FormError{"request failed"};
        return 1;
    } catch (const FormError&) {
        return 0;
    }
}

// Call it repeatedly until it gives 0. A failed read closes the request, whereas a null buffer or
// a size below 1 gives 0 and leaves it open.
int CHttpFormClient::Response(unsigned char* buffer, int size) {
    try {
        if (!m_hRequest) throw FormError{"connection failed..."};
        if (!buffer || size <= 0) return 0;
        DWORD got = 0;
        if (!::InternetReadFile(m_hRequest, buffer, static_cast<DWORD>(size), &got)) throw FormError{"response failed..."};
        return static_cast<int>(got);
    } catch (const FormError&) {
        CloseRequest();
        return 0;
    }
}

// The defaulted destructor releases no handles, so the owner has to call this. The order is
// request, connection, session.
void CHttpFormClient::Close() {
    CloseRequest();
    if (m_hConnect) ::InternetCloseHandle(m_hConnect);
    if (m_hInternet) ::InternetCloseHandle(m_hInternet);
    m_hConnect = nullptr;
    m_hInternet = nullptr;
}
