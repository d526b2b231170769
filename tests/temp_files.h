// tests/temp_files.h: files and directories under /tmp for the unit tests,
// removed at the end of the test. Their names stay well below the 79
// characters that name a file.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvel_test {

// Removes a file or a directory with everything below it, links as links
// (never what they point to). Directories are opened to their owner first,
// so that a test's read-only or unsearchable folder goes too.
inline void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") RemoveTree(path + "/" + name);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// The bytes of a file; "<missing>" when it cannot be opened.
inline std::string FileContents(const std::string& file) {
  std::string bytes;
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return "<missing>";
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    bytes.append(buffer, n);
  std::fclose(in);
  return bytes;
}

// A file of the given bytes.
struct TempFile {
  explicit TempFile(const std::string& bytes = "") {
    char pattern[] = "/tmp/korvel-test-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    close(fd);
    name = pattern;
    Write(bytes);
  }
  ~TempFile() { unlink(name.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Replaces the file's bytes.
  void Write(const std::string& bytes) const {
    FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) std::abort();
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
      std::abort();
    std::fclose(out);
  }
  // Replaces the file's bytes with `front`, `zeros` bytes 0 and `back`.
  // The zeros are left a hole where they fill whole blocks, so that the
  // tests that put bytes at the input buffer's end write a page, not the
  // buffer, for each case.
  void WriteAroundZeros(const std::string& front, size_t zeros,
                        const std::string& back) const {
    // A new file of the name: emptying one that holds data makes some file
    // systems write it back at its close.
    unlink(name.c_str());
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(front.size() + zeros)) != 0)
      std::abort();
    if (pwrite(fd, front.data(), front.size(), 0) !=
            static_cast<ssize_t>(front.size()) ||
        pwrite(fd, back.data(), back.size(),
               static_cast<off_t>(front.size() + zeros)) !=
            static_cast<ssize_t>(back.size()))
      std::abort();
    close(fd);
  }
  std::string Read() const { return FileContents(name); }

  std::string name;
};

// A fresh directory, removed with its files.
struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/korvel-dir-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    path = pattern;
  }
  ~TempDir() { RemoveTree(path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes a file of the directory with the given mode; gives its path.
  std::string File(const std::string& name, const std::string& bytes,
                   mode_t mode = 0644) const {
    std::string file = path + "/" + name;
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    chmod(file.c_str(), mode);
    return file;
  }

  std::string path;
};

// A small file system mounted on the directory `at` for the object's
// life: ext4 (4 KiB blocks) on a loop device, or tmpfs. Needs root and
// mount; `mounted` says whether it came about.
struct SmallFileSystem {
  SmallFileSystem(const std::string& type, int megabytes,
                  const std::string& mountPoint)
      : at(mountPoint) {
    std::string size = std::to_string(megabytes) + "m";
    std::string command;
    if (type == "ext4") {
      image = at + ".img";
      command = "truncate -s " + size + " " + image +
                " && mkfs.ext4 -q -F -b 4096 " + image + " && mount -o loop " +
                image + " " + at;
    } else {
      command = "mount -t tmpfs -o size=" + size + " tmpfs " + at;
    }
    mounted =
        geteuid() == 0 && std::system((command + " 2>/dev/null").c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted && std::system(("umount " + at).c_str()) != 0) std::abort();
    if (!image.empty()) unlink(image.c_str());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  std::string at;
  std::string image;
  bool mounted = false;
};

}  // namespace korvel_test
