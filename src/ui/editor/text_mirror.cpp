/*
 * Queues edits on one thread and replays them into text_ on whichever thread calls a reader.
 * record() numbers each change, reader() pins the current number in wanted_, and textAt() applies
 * queued changes up to it. changesMutex_ guards the queue and the pins, textMutex_ the text; where
 * both are held, textMutex_ is taken first.
 */
#include "ui/editor/text_mirror.h"

#include <algorithm>
#include <utility>

namespace zun::ui {

void TextMirror::reset(QByteArray text) {
  Change change{};
  change.kind = Change::Kind::Reset;
  change.whole = std::move(text);
  record(std::move(change));
}

void TextMirror::insert(std::size_t at, const char* bytes, std::size_t length) {
  Change change{};
  change.kind = Change::Kind::Insert;
  change.at = at;
  change.bytes.assign(bytes, length);
  record(std::move(change));
}

void TextMirror::remove(std::size_t at, std::size_t length) {
  Change change{};
  change.kind = Change::Kind::Remove;
  change.at = at;
  change.length = length;
  record(std::move(change));
}

void TextMirror::record(Change change) {
  const std::lock_guard lock(changesMutex_);
  change.version = ++recorded_;
  // A new whole text makes everything before it moot, unless a reader still needs it.
  if (change.kind == Change::Kind::Reset && wanted_.empty()) changes_.clear();
  changes_.push_back(std::move(change));
}

TextMirror::Reader TextMirror::reader() {
  Version version = 0;
  {
    const std::lock_guard lock(changesMutex_);
    version = recorded_;
    ++wanted_[version];
  }
  // Needs the mirror to be owned by a shared_ptr; the reader then keeps it alive.
  auto self = shared_from_this();
  // Lets go of the version once the last copy of the reader is gone, called or not.
  std::shared_ptr<void> hold(nullptr, [self, version](void*) { self->release(version); });
  return [self, version, hold] { return self->textAt(version); };
}

void TextMirror::release(Version version) {
  const std::lock_guard lock(changesMutex_);
  const auto it = wanted_.find(version);
  if (it != wanted_.end() && --it->second == 0) wanted_.erase(it);
  if (!wanted_.empty()) return;
  const auto lastReset = std::find_if(changes_.rbegin(), changes_.rend(), [](const Change& change) {
    return change.kind == Change::Kind::Reset;
  });
  // base() points one past the reset, so prev keeps the reset itself: insert 1, reset 2, insert 3
  // becomes reset 2, insert 3.
  if (lastReset != changes_.rend()) changes_.erase(changes_.begin(), std::prev(lastReset.base()));
}

std::string TextMirror::textAt(Version version) {
  const std::lock_guard textLock(textMutex_);
  for (;;) {
    Change change{};
    {
      const std::lock_guard lock(changesMutex_);
      if (changes_.empty() || changes_.front().version > version) break;
      // Moved out under the lock but applied after it, so recording does not wait while a large
      // text is edited.
      change = std::move(changes_.front());
      changes_.pop_front();
    }
    switch (change.kind) {
      case Change::Kind::Reset:
        text_.assign(change.whole.constData(), static_cast<std::size_t>(change.whole.size()));
        break;
      case Change::Kind::Insert:
        // std::string throws for a position past its end, so the insert is clamped: at 5 in "abc"
        // it appends. The removal below is skipped in that case.
        text_.insert(std::min(change.at, text_.size()), change.bytes);
        break;
      case Change::Kind::Remove:
        if (change.at < text_.size()) text_.erase(change.at, change.length);
        break;
    }
    applied_ = change.version;
  }
  return text_;
}

}  // namespace zun::ui
