/*
 * Opens libcrypto at run time and fills one table of function pointers from it. The first call of
 * crypto_library does the loading; later calls get the same table or the same error.
 */
#include "crypto_library.h"

#include <dlfcn.h>

#include <string>

namespace zun {
namespace {

#define ZUN_STRINGIFY_(x) #x
// Two steps, because # does not expand its operand: with OPENSSL_SHLIB_VERSION defined as 3 the
// name becomes "libcrypto.so.3", whereas a single step would spell out the macro's name.
#define ZUN_STRINGIFY(x) ZUN_STRINGIFY_(x)
// The major version the headers describe, so that the functions match their declarations.
constexpr const char* kLibraryName = "libcrypto.so." ZUN_STRINGIFY(OPENSSL_SHLIB_VERSION);

template <class F>
void resolve(void* handle, const char* name, F& function, std::string& missing) {
  function = reinterpret_cast<F>(::dlsym(handle, name));
  // Keeps the first name that was not found, for the error; later lookups still run.
  if (function == nullptr && missing.empty()) missing = name;
}

Result<const CryptoLibrary*> load() {
  // Never unloaded: the functions stay valid for the life of the process.
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return fail(std::string("无法加载") + kLibraryName + ": " + (why ? why : ""));
  }
  // Static, since callers keep the pointer returned below.
  static CryptoLibrary library;
  std::string missing;
  resolve(handle, "EVP_CIPHER_CTX_new", library.cipher_ctx_new, missing);
  resolve(handle, "EVP_CIPHER_CTX_free", library.cipher_ctx_free, missing);
  resolve(handle, "EVP_CIPHER_CTX_ctrl", library.cipher_ctx_ctrl, missing);
  resolve(handle, "EVP_aes_256_gcm", library.aes_256_gcm, missing);
  resolve(handle, "EVP_EncryptInit_ex", library.encrypt_init, missing);
  resolve(handle, "EVP_EncryptUpdate", library.encrypt_update, missing);
  resolve(handle, "EVP_EncryptFinal_ex", library.encrypt_final, missing);
  resolve(handle, "EVP_DecryptInit_ex", library.decrypt_init, missing);
  resolve(handle, "EVP_DecryptUpdate", library.decrypt_update, missing);
  resolve(handle, "EVP_DecryptFinal_ex", library.decrypt_final, missing);
  resolve(handle, "RAND_bytes", library.rand_bytes, missing);
  resolve(handle, "SHA256", library.sha256, missing);
  resolve(handle, "OPENSSL_cleanse", library.cleanse, missing);
  if (!missing.empty()) return fail(std::string("无法加载") + kLibraryName + ": " + missing);
  return &library;
}

}  // namespace

Result<const CryptoLibrary*> crypto_library() {
  // Initialised once even when threads arrive together. A failure is kept too, so loading is not
  // tried again in this process.
  static const Result<const CryptoLibrary*> loaded = load();
  return loaded;
}

}  // namespace zun
