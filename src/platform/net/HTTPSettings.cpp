#include "platform/net/HTTPSettings.h"

#include "platform/foundation/FileManager.h"
#include "platform/net/URLError.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace quillet {

namespace {

// The certificates in `content` re-encoded as PEM; empty when there is none.
std::string certificatesAsPEM(const std::string& content) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> in(
        BIO_new_mem_buf(content.data(), static_cast<int>(content.size())), BIO_free);
    int count = 0;
    while (X509* cert = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) {
        PEM_write_bio_X509(out.get(), cert);
        X509_free(cert);
        ++count;
    }
    if (count == 0) {
        const auto* der = reinterpret_cast<const unsigned char*>(content.data());
        if (X509* cert = d2i_X509(nullptr, &der, static_cast<long>(content.size()))) {
            PEM_write_bio_X509(out.get(), cert);
            X509_free(cert);
        }
    }
    char* data = nullptr;
    long length = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string systemBundle() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info->cainfo) return {};
    std::string bundle = FileManager::readFile(info->cainfo).value_or("");
    if (!bundle.empty() && bundle.back() != '\n') bundle.push_back('\n');
    return bundle;
}

} // namespace

HTTPSettings& HTTPSettings::shared() {
    static HTTPSettings* settings = new HTTPSettings(); // never destroyed
    return *settings;
}

Expected<void> HTTPSettings::addTrustedCertificateFile(const std::string& path) {
    auto content = FileManager::readFile(path);
    std::string pem = content ? certificatesAsPEM(*content) : std::string();
    if (pem.empty())
        return Error::make(kURLErrorDomain, URLErrorUnknown,
                           "No certificate could be read from " + path + ".");
    std::lock_guard lock(mutex_);
    addedCertificates_ += pem;
    rebuildTrustBundle();
    return {};
}

void HTTPSettings::removeAllTrustedCertificates() {
    std::lock_guard lock(mutex_);
    addedCertificates_.clear();
    rebuildTrustBundle();
}

void HTTPSettings::rebuildTrustBundle() {
    // curl reads either a bundle in memory or the system file, not both, so the bundle in
    // memory carries the system's certificates too.
    if (addedCertificates_.empty())
        trustBundle_.reset();
    else
        trustBundle_ = std::make_shared<const std::string>(systemBundle() + addedCertificates_);
}

void HTTPSettings::mapHost(const std::string& host, int port, const std::string& toHost,
                           int toPort) {
    std::string name = host;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::string from = name + ":" + (port == kAnyPort ? "" : std::to_string(port)) + ":";
    std::lock_guard lock(mutex_);
    // curl takes the first entry that matches, so the new mapping goes first, and the entries
    // it covers completely (the same port, or every port of the host) go.
    std::erase_if(connectTo_, [&](const std::string& entry) {
        return port == kAnyPort ? entry.starts_with(name + ":") : entry.starts_with(from);
    });
    connectTo_.insert(connectTo_.begin(), from + toHost + ":" + std::to_string(toPort));
}

void HTTPSettings::removeAllHostMappings() {
    std::lock_guard lock(mutex_);
    connectTo_.clear();
}

HTTPSettings::Snapshot HTTPSettings::snapshot() const {
    std::lock_guard lock(mutex_);
    return Snapshot{trustBundle_, connectTo_};
}

} // namespace quillet
