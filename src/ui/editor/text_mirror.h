#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zun::ui {

// A copy of an editor's UTF-8 text that another thread can read. The editor's thread records each
// change as it happens, which costs the size of the change; a reader brings the copy up to the
// change it asks for and takes the text from there. Typing into a list of half a million lines
// then never copies the whole text on the editor's thread.
class TextMirror : public std::enable_shared_from_this<TextMirror> {
 public:
  using Version = std::uint64_t;
  using Reader = std::function<std::string()>;

  // Recording, on the editor's thread. Positions and lengths are in bytes.
  void reset(QByteArray text);
  void insert(std::size_t at, const char* bytes, std::size_t length);
  void remove(std::size_t at, std::size_t length);

  // The text as it stands after the last change recorded, to be read later on any thread. Until
  // the reader has been called or destroyed, the changes it needs are kept.
  Reader reader();

  // The text after change `version` (0: before any). Readers take turns.
  std::string textAt(Version version);

 private:
  struct Change {
    enum class Kind { Reset, Insert, Remove };
    Version version;
    Kind kind;
    std::size_t at = 0;
    std::size_t length = 0;
    std::string bytes;  // Insert
    QByteArray whole;   // Reset
  };

  void record(Change change);
  void release(Version version);

  std::mutex changesMutex_;
  std::deque<Change> changes_;  // not yet applied to text_, oldest first
  Version recorded_ = 0;
  std::map<Version, int> wanted_;  // versions that readers still hold, with their counts

  std::mutex textMutex_;
  std::string text_;
  Version applied_ = 0;
};

}  // namespace zun::ui
