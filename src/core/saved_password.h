#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data_dir.h"
#include "result.h"

namespace zun {

// Material that enters the password key besides the account name and the data directory. These
// are not secrets: they only tie a saved password to this program, account and home directory.
inline constexpr std::string_view kFallbackAccountName = "zun-nobody00";  // twelve characters
inline constexpr std::string_view kKeySeparator = "\x1f";                 // one character
inline constexpr std::string_view kKeyLabel = "ZUNhosts";                 // eight characters

// The text that means "no password is stored"; callers test for it as a substring.
inline constexpr const char* kNoSavedPasswordText = "psd file is empty";

std::string base64_encode(std::string_view bytes);
// Standard alphabet with required, canonical padding and no stray bits in the last character.
Result<std::string> base64_decode(std::string_view text);

// SHA-256 of account name, separator, data directory text and label.
Result<std::array<std::uint8_t, 32>> derive_password_key(const Context& context);

// Encrypts the password with AES-256-GCM under a fresh nonce and stores it in tmp/psd, readable
// by its owner only. Takes the entry store's folder lock to write; the caller must not hold it.
Result<void> save_password(const Context& context, std::string_view password);
// The same for a caller that holds the entry store's folder lock.
Result<void> save_password_locked(const Context& context, std::string_view password);

// The stored password. A file that cannot be decoded or decrypted is deleted ("临时密码已删除").
Result<std::string> load_saved_password(const Context& context);

// Deletes tmp/psd and logs it; used when sudo refuses the stored password.
void forget_saved_password(const Context& context);

}  // namespace zun
