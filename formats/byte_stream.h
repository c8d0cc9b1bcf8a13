// An input stream over bytes held in memory, read in place: the readers take a std::istream, so
// that a file opened by name, a test's text and a fuzzer's input all go through the same code.
#pragma once

#include <istream>
#include <streambuf>
#include <string_view>

namespace korvan {

// Reads the bytes without copying them; they must outlive the stream.
class ByteStream : public std::istream {
 public:
  explicit ByteStream(std::string_view bytes) : std::istream(nullptr), buffer_(bytes) { rdbuf(&buffer_); }
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::string_view bytes) {
      char* start = const_cast<char*>(bytes.data());  // a get area is never written through
      setg(start, start, start + bytes.size());
    }

   protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override {
      if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
      const off_type base = way == std::ios_base::beg ? 0 : way == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
      const off_type at = base + offset;
      if (at < 0 || at > egptr() - eback()) return pos_type(off_type(-1));
      setg(eback(), eback() + at, egptr());
      return pos_type(at);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
      return seekoff(off_type(position), std::ios_base::beg, which);
    }
  };

  Buffer buffer_;
};

}  // namespace korvan
