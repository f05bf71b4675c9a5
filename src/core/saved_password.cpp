/*
 * Keeps one password on disk in encrypted form and gives it back later. Saving derives a key from
 * the account name and data directory, encrypts under a random nonce, and writes nonce, ciphertext
 * and tag as one base64 text. Loading undoes these steps in reverse and derives the same key
 * again, so no key is stored. Text that fails to decode or decrypt is deleted on the spot, while a
 * failure to open the file or to get the crypto library leaves it in place.
 */
#include "saved_password.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "activity_log.h"
#include "crypto_library.h"
#include "file_io.h"
#include "folder_lock.h"
#include "os_error.h"
#include "privileged_shell.h"
#include "unicode_space.h"
#include "utf8.h"

namespace zun {
namespace {

// Sealed bytes are laid out as nonce, ciphertext, tag. An 8-byte password gives 12 + 8 + 16 = 36
// bytes, which become 48 base64 characters.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// USER wins over USERNAME, and a value that is not valid UTF-8 is passed over as if unset. The
// result feeds the key, so a change here makes passwords saved earlier undecryptable.
std::optional<std::string> account_name() {
  for (const char* name : {"USER", "USERNAME"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && is_valid_utf8(value)) return std::string(value);
  }
  return std::nullopt;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Result<std::string> encrypt(const CryptoLibrary& c, std::string_view plain,
                            const std::array<std::uint8_t, 32>& key, const unsigned char* nonce) {
  // The deleter comes from the same function table as the allocator and runs on every return path;
  // a null context is caught by the check below.
  CipherContext ctx(c.cipher_ctx_new(), c.cipher_ctx_free);
  std::string out(plain.size() + kTagSize, '\0');
  auto* data = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  // The order matters: choose the cipher, set the nonce length, and only then supply key and
  // nonce. GCM ciphertext is as long as the plaintext and the final step adds no bytes, so the tag
  // belongs exactly at plain.size(). It can be read only after the final step.
  if (!ctx || c.encrypt_init(ctx.get(), c.aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      c.cipher_ctx_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      c.encrypt_init(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
      c.encrypt_update(ctx.get(), data, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                       static_cast<int>(plain.size())) != 1 ||
      c.encrypt_final(ctx.get(), data + len, &len) != 1 ||
      c.cipher_ctx_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, data + plain.size()) != 1) {
    return fail("aead::Error");
  }
  return out;
}

// Decrypts ciphertext followed by tag; nullopt when the tag does not match.
std::optional<std::string> decrypt(const CryptoLibrary& c, std::string_view sealed,
                                   const std::array<std::uint8_t, 32>& key,
                                   const unsigned char* nonce) {
  if (sealed.size() < kTagSize) return std::nullopt;
  const std::size_t n = sealed.size() - kTagSize;
  CipherContext ctx(c.cipher_ctx_new(), c.cipher_ctx_free);
  std::string out(n, '\0');
  // A separate copy, because the control call takes a writable pointer while `sealed` is a
  // read-only view.
  std::string tag(sealed.substr(n));
  int len = 0;
  auto* data = reinterpret_cast<unsigned char*>(out.data());
  // The tag must be set before the final step, since that is where it is compared. Until then
  // `out` holds unverified plaintext, so it is returned only when the whole chain succeeds.
  if (!ctx || c.decrypt_init(ctx.get(), c.aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      c.cipher_ctx_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      c.decrypt_init(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
      c.decrypt_update(ctx.get(), data, &len, reinterpret_cast<const unsigned char*>(sealed.data()),
                       static_cast<int>(n)) != 1 ||
      c.cipher_ctx_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      c.decrypt_final(ctx.get(), data + len, &len) != 1) {
    return std::nullopt;
  }
  return out;
}

// The result depends only on the account name, the data directory text and fixed constants, so
// saving and loading reach the same key on their own. The same directory spelled differently gives
// a different key. The joined material is wiped after hashing.
std::array<std::uint8_t, 32> derive_key(const CryptoLibrary& c, const Context& context) {
  std::string material = account_name().value_or(std::string(kFallbackAccountName));
  material += kKeySeparator;
  material += context.data_dir;
  material += kKeyLabel;
  std::array<std::uint8_t, 32> key{};
  c.sha256(reinterpret_cast<const unsigned char*>(material.data()), material.size(), key.data());
  c.cleanse(material.data(), material.size());
  return key;
}

Result<std::string> decode_stored(const CryptoLibrary& c, const Context& context,
                                  std::string_view text) {
  const auto key = derive_key(c, context);
  auto bytes = base64_decode(text);
  if (!bytes) return bytes;
  // Guards the nonce read below. Input of 12 to 27 bytes passes here but is too short for a tag,
  // so decrypt refuses it and it is reported as a wrong password.
  if (bytes->size() < kNonceSize) return fail("加密数据格式错误");
  const auto* nonce = reinterpret_cast<const unsigned char*>(bytes->data());
  auto plain = decrypt(c, std::string_view(*bytes).substr(kNonceSize), key, nonce);
  if (!plain) return fail("密码错误");
  if (!is_valid_utf8(*plain)) {
    ::explicit_bzero(plain->data(), plain->size());
    return fail("invalid utf-8 sequence in decrypted password");
  }
  return std::move(*plain);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Three bytes become four 6-bit indexes: "Man" is 0x4D616E, which splits into 19, 22, 5 and 46
  // and gives "TWFu".
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Left-over bytes sit at the top of the 24 bits with zeros below, as base64_decode demands. A
    // single "M" gives indexes 19 and 16, then padding: "TQ==".
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return fail("Invalid input length");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::size_t padding = 0;
    // Padding is recognised only in the last group of four; an '=' anywhere else reaches
    // base64_value, gets -1 and is reported as invalid padding.
    if (last) padding = text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
    unsigned v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (k >= 4 - padding) continue;
      const int d = base64_value(c);
      if (d < 0) {
        return fail(c == '=' ? "Invalid padding"
                             : "Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) +
                                   ", offset " + std::to_string(i + k) + ".");
      }
      // The shifts are 18, 12, 6 and 0, mirroring the encoder.
      v |= static_cast<unsigned>(d) << (18 - 6 * k);
    }
    // The bits below the last whole byte must be zero, or two texts would decode alike.
    if ((padding == 1 && (v & 0xFF) != 0) || (padding == 2 && (v & 0xFFFF) != 0)) {
      // Points at the last symbol before the padding. "TR==" leaves 0x1000 in the low 16 bits, so
      // it is refused with symbol 82 ('R') at offset 1.
      const std::size_t offset = i + 3 - padding;
      return fail("Invalid last symbol " +
                  std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " +
                  std::to_string(offset) + ".");
    }
    out += static_cast<char>((v >> 16) & 0xFF);
    if (padding < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

Result<std::array<std::uint8_t, 32>> derive_password_key(const Context& context) {
  const auto crypto = crypto_library();
  if (!crypto) return fail(crypto.error());
  return derive_key(**crypto, context);
}

Result<void> save_password(const Context& context, std::string_view password) {
  // Under the entry store's lock, as a save that finds the old password refused deletes tmp/psd:
  // that deletion comes wholly before or after this write, never after it in error.
  const FolderLock lock(entry_store_lock_folder(context));
  return save_password_locked(context, password);
}

Result<void> save_password_locked(const Context& context, std::string_view password) {
  std::error_code ec;
  // The error_code overload reports failure without throwing, and a directory that already exists
  // is no error.
  std::filesystem::create_directories(tmp_dir_path(context), ec);
  if (ec) return fail(own_file_error(os_error_text(ec.value()), tmp_dir_path(context)));
  const auto crypto = crypto_library();
  if (!crypto) return fail(crypto.error());
  const CryptoLibrary& c = **crypto;
  const auto key = derive_key(c, context);
  unsigned char nonce[kNonceSize];
  // The key is the same for every save, so the nonce alone keeps two encryptions apart. Repeating
  // one under the same key breaks GCM, hence the process stops here instead of going on with
  // unfilled bytes.
  if (c.rand_bytes(nonce, sizeof nonce) != 1) {
    std::fputs("zun: the system's random source failed\n", stderr);
    std::abort();
  }
  const auto sealed = encrypt(c, password, key, nonce);
  if (!sealed) return fail(sealed.error());
  // The nonce is not secret, and it goes first because decode_stored takes it from the front.
  std::string bytes(reinterpret_cast<const char*>(nonce), sizeof nonce);
  bytes += *sealed;
  auto written = replace_file_atomically(psd_path(context), base64_encode(bytes), 0600);
  if (!written) return fail(own_file_error(written.error(), psd_path(context)));
  (void)append_log(context, "临时密码已保存（已加密）");
  return {};
}

Result<std::string> load_saved_password(const Context& context) {
  const std::string path = psd_path(context);
  // Never through a link, and never waiting on a pipe or a device put in its place: anything but
  // a regular file holds no password.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Copied at once, since later calls may change errno. No file, a symbolic link (ELOOP under
    // O_NOFOLLOW) and a socket (ENXIO) all count as no stored password; other errors, such as
    // denied permission, are reported as they are.
    const int err = errno;
    if (err == ENOENT || err == ELOOP || err == ENXIO) return fail(kNoSavedPasswordText);
    return fail(own_file_error(os_error_text(err), path));
  }
  struct stat st {};
  // Checks the descriptor already open, not the path, so the file examined is the one read even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(kNoSavedPasswordText);
  }
  const auto text = read_descriptor(fd);
  ::close(fd);
  if (!text) return fail(own_file_error(text.error(), path));
  if (!is_valid_utf8(*text)) return fail(kInvalidUtf8Message);
  // A trailing newline would otherwise break the decoder's multiple-of-four length rule. The view
  // points into `text`, which must outlive it.
  const std::string_view trimmed = trim_unicode_space(*text);
  if (trimmed.empty()) return fail(kNoSavedPasswordText);
  // Without the library nothing is known about the stored password, so it stays.
  const auto crypto = crypto_library();
  if (!crypto) return fail(crypto.error());
  // Comes before decoding because that is where the plaintext first appears in memory.
  keep_passwords_out_of_core_dumps();
  auto password = decode_stored(**crypto, context, trimmed);
  // Covers bad base64, a short text, a tag mismatch and plaintext that is not UTF-8. Loading under
  // a different account name or data directory text therefore also deletes the file. The caller
  // still receives the decoding error.
  if (!password) forget_saved_password(context);
  return password;
}

void forget_saved_password(const Context& context) {
  // Logs only when a file was really removed, so calling this with nothing stored is silent.
  if (::unlink(psd_path(context).c_str()) == 0) (void)append_log(context, "临时密码已删除");
}

}  // namespace zun
