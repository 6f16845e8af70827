// Self-signed certificate for a first start without one.
#pragma once

#include <string>

namespace vnxsvc {

// Makes an EC P-256 key and a self-signed certificate valid for DNS:localhost and IP:127.0.0.1 (and extraIp when it
// is a specific address), usable as its own CA file by clients. Writes the key 0600 and the certificate 0644,
// creating missing parent folders. Returns false with a message in err.
bool makeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath, const std::string& extraIp,
                               std::string& err);

} // namespace vnxsvc
