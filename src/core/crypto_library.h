#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "result.h"

namespace zun {

// The libcrypto functions the saved password needs. Only saving or reading the password uses
// them, so libcrypto is loaded the first time they are asked for: mapping and relocating it costs
// every other command a few milliseconds at start. The declarations come from OpenSSL's headers,
// so each pointer has the library's own type.
struct CryptoLibrary {
  decltype(&::EVP_CIPHER_CTX_new) cipher_ctx_new;
  decltype(&::EVP_CIPHER_CTX_free) cipher_ctx_free;
  decltype(&::EVP_CIPHER_CTX_ctrl) cipher_ctx_ctrl;
  decltype(&::EVP_aes_256_gcm) aes_256_gcm;
  decltype(&::EVP_EncryptInit_ex) encrypt_init;
  decltype(&::EVP_EncryptUpdate) encrypt_update;
  decltype(&::EVP_EncryptFinal_ex) encrypt_final;
  decltype(&::EVP_DecryptInit_ex) decrypt_init;
  decltype(&::EVP_DecryptUpdate) decrypt_update;
  decltype(&::EVP_DecryptFinal_ex) decrypt_final;
  decltype(&::RAND_bytes) rand_bytes;
  decltype(&::SHA256) sha256;
  decltype(&::OPENSSL_cleanse) cleanse;
};

// The library, loaded once for the whole process; the error says why it could not be.
Result<const CryptoLibrary*> crypto_library();

}  // namespace zun
