#pragma once
// The certificates of the fake services: a throw-away authority and one leaf certificate for the
// real host names, made once per test process in a temporary folder that is removed at exit.

#include <filesystem>
#include <string>
#include <vector>

namespace varuno::fakes {

struct TestPki {
    std::filesystem::path ca_file;    // PEM, the authority the client trusts in tests
    std::filesystem::path cert_file;  // PEM, the leaf the fake serves
    std::filesystem::path key_file;   // PEM, the leaf's private key
    std::vector<std::string> hosts;   // every name in the leaf's subjectAltName
};

// Every host name the fakes answer for: the download allow-list and a few outside it.
std::vector<std::string> fake_host_names();

// Made on first use; aborts the test process when OpenSSL cannot make it.
const TestPki& test_pki();

}  // namespace varuno::fakes
