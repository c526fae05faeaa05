// trust_root.exe CA.pem [URL]: puts a certificate into the local machine's trusted roots,
// then, given a URL, fetches it through the game's own HTTPS code and prints how long that
// took. Under Wine that store lives in the prefix's registry, so a test prefix trusts its
// throwaway authority for as long as the prefix lives, and nothing else does: WinHTTP, which
// the game downloads through, trusts the system's store and nothing given to it in memory.
// The fetch shows the trust works before the game relies on it, and it leaves Wine's root
// store built (its first use in a prefix reads every root of the host) before the game's
// update check, which has three seconds.
#include "base/windows.hpp"
#include <wincrypt.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "update/download.hpp"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: trust_root CA.pem [URL]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                            nullptr, nullptr)) {
    std::fprintf(stderr, "trust_root: not a PEM certificate\n");
    return 1;
  }
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                       nullptr, nullptr);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (!store) {
    std::fprintf(stderr, "trust_root: cannot open the root store (%lu)\n", GetLastError());
    return 1;
  }
  const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  const DWORD error = GetLastError();
  CertCloseStore(store, 0);
  if (!added) {
    std::fprintf(stderr, "trust_root: the store refused the certificate (%lu)\n", error);
    return 1;
  }
  if (argc == 3) {
    std::string url;
    for (const wchar_t* c = argv[2]; *c; ++c) url += static_cast<char>(*c);  // an ASCII URL
    update::HttpsOptions options;
    options.total_timeout_ms = 120000;
    options.connect_timeout_ms = 120000;
    const auto start = std::chrono::steady_clock::now();
    const auto body = update::https_get_text(url, options);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (!body) {
      std::fprintf(stderr, "trust_root: %s did not come through the trusted root\n", url.c_str());
      return 1;
    }
    std::printf("fetched %zu bytes in %lld ms\n", body->size(), static_cast<long long>(took.count()));
  }
  return 0;
}
