// Font files read, not mapped.
//
// FreeType opens a font file by mapping all of it. Every page the window then reads from it, and
// the kernel maps the neighbouring pages with it (64 KiB around each fault), stays in the
// window's resident memory: a Chinese face of 19 MB, asked for the outlines of the fifty glyphs
// the window shows, left 4.6 MB of its file resident, the bold face 2 MB more. Through a stream
// FreeType reads the parts it uses into its own memory and nothing else of the file is mapped
// (the file's pages stay in the page cache, shared as before).
//
// Qt opens fonts with FT_New_Face; this program's own FT_New_Face comes first for every library
// it loads, and opens the same face through such a stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

// Reads of up to a block come from the one block last read: FreeType asks for its numbers two
// and four bytes at a time.
constexpr unsigned long kBlock = 4096;

struct FileStream {
  FT_StreamRec stream{};
  int fd = -1;
  unsigned long blockStart = 0;
  unsigned long blockSize = 0;  // bytes of `block` holding the file from blockStart
  unsigned char block[kBlock];
};

// The bytes read, fewer only where the file ends or cannot be read.
unsigned long readAt(int fd, unsigned char* into, unsigned long count, unsigned long offset) {
  unsigned long got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, into + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<unsigned long>(n);
  }
  return got;
}

// FT_Stream_IoFunc: the bytes read; with `count` 0 a seek, 0 when it may go there.
unsigned long readStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                         unsigned long count) {
  auto* file = reinterpret_cast<FileStream*>(stream);
  if (count == 0) return offset <= stream->size ? 0 : 1;
  if (offset >= stream->size) return 0;
  count = std::min(count, stream->size - offset);
  if (count > kBlock) {
    return readAt(file->fd, buffer, count, offset);
  }
  const bool held =
      offset >= file->blockStart && offset + count <= file->blockStart + file->blockSize;
  if (!held) {
    // The block that holds the read, from where it starts; a read that crosses the end of one
    // starts its own.
    const unsigned long start = (offset / kBlock) * kBlock;
    file->blockStart = offset + count <= start + kBlock ? start : offset;
    file->blockSize = readAt(file->fd, file->block,
                             std::min(kBlock, stream->size - file->blockStart), file->blockStart);
    // A file cut short since it was opened: what there is.
    const unsigned long end = file->blockStart + file->blockSize;
    count = end > offset ? std::min(count, end - offset) : 0;
  }
  std::memcpy(buffer, file->block + (offset - file->blockStart), count);
  return count;
}

void closeStream(FT_Stream stream) {
  auto* file = reinterpret_cast<FileStream*>(stream);
  ::close(file->fd);
  delete file;
}

}  // namespace

// Replaces FreeType's own: the same face, read through a stream. Where the file cannot be
// opened or read that way, FreeType opens it as before.
FT_Error FT_New_Face(FT_Library library, const char* path, FT_Long index, FT_Face* face) {
  FT_Open_Args args{};
  if (path != nullptr) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      auto* file = new (std::nothrow) FileStream;
      if (file != nullptr) {
        file->fd = fd;
        file->stream.size = static_cast<unsigned long>(status.st_size);
        file->stream.descriptor.value = fd;
        file->stream.read = readStream;
        file->stream.close = closeStream;
        args.flags = FT_OPEN_STREAM;
        args.stream = &file->stream;
        // FreeType closes the stream with the face, or here when the face cannot be opened.
        return FT_Open_Face(library, &args, index, face);
      }
    }
    if (fd >= 0) ::close(fd);
  }
  args.flags = FT_OPEN_PATHNAME;
  args.pathname = const_cast<char*>(path);
  return FT_Open_Face(library, &args, index, face);
}
