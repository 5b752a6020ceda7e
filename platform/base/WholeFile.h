#pragma once
// A file written for the operator (the backup, an export, a printed PDF),
// whole or not at all. The new content is written into a file of its own in
// the target's folder: a file without a name where the file system makes
// one (a crash then leaves nothing of it behind), otherwise a temporary
// named `.<target's name>.~XXXXXX`. Only Commit puts it in the target's
// place, once it is on disk, in one rename that replaces an earlier file; a
// cancel, a failure or a WholeFile destroyed before Commit leaves nothing
// of it and the earlier file as it was.
//
// A content under way carries a mark that no operator's file carries (an
// extended attribute naming its target) and holds an exclusive flock on its
// file, so that RemoveStaleTemporaries takes only what a crashed copy of
// the program left, never a file of the operator's nor the temporary of a
// copy still writing.

#include "HandOverThread.h"
#include "RowBlock.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

class WholeFile {
public:
    // How the content waits for its commit.
    enum class Waiting {
        Unnamed,  // without a name while the file system allows it
        Named,    // always under a temporary name, for a writer that opens a path of its own and keeps files beside it (SQLite)
    };
    // Begin's `mode` for the permissions that the process's file-creation
    // mask gives a new file.
    static constexpr int kModeFromMask = -1;

    WholeFile() = default;
    // Abandons a content not committed.
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Starts the new content of `target`; a content begun before is
    // abandoned. False, with the errno in `error`, when its folder takes no
    // new file.
    bool Begin(const std::string& target,          /* the file to write, UTF-8 */
               int mode,                           /* its permissions, or kModeFromMask */
               int* error,                         /* out: errno of a failure */
               Waiting waiting = Waiting::Unnamed);
    // The content's file, open for writing; -1 when none is under way.
    int Descriptor() const { return m_fd; }
    // A path by which a writer that takes a path opens the content: the
    // named temporary, or the descriptor's entry in /proc for a file
    // without a name. Empty when none is under way.
    const std::string& Path() const { return m_path; }
    // Flushes the content to the disk, puts it in the target's place and
    // flushes the folder. False, with the errno in `error`, when that
    // failed: then nothing of the content is left and an earlier file is
    // as it was.
    bool Commit(int* error);
    // The same for a file that must not replace one: the content takes the
    // target's name only where nothing has it, in the same one step. False
    // with EEXIST when something has the name; the content is then dropped
    // and what has the name stays as it was.
    bool CommitNew(int* error);
    // Drops the content; the target stays as it was.
    void Abandon();

    // Removes what crashed writers left of `target` (UTF-8): the regular
    // files of this user in its folder named as Begin names its
    // temporaries, that bear the mark of a content for this target and
    // that no writer holds. Every other file is left alone, whatever its
    // name; on a file system that keeps no mark, every file.
    static void RemoveStaleTemporaries(const std::string& target);

    // For tests: every content begun from now on waits under a temporary
    // name, as on a file system that makes no file without a name; false
    // ends that.
    static void NameEveryTemporaryForTests(bool named);

private:
    bool BeginUnnamed(const std::string& folder);
    bool BeginNamed();
    // Commit's work: the content on disk, put in the target's place (over
    // an earlier file when `replace`), and the folder on disk.
    bool Place(bool replace, int* error);
    void Close();

    std::string m_target;     // UTF-8, while a content is under way
    std::string m_path;       // as Path() tells
    std::string m_temporary;  // the temporary name the content has now; empty when it has none
    int m_fd = -1;
};

// Writes a file from its start, one piece after another, straight to the
// disk past the system's cache of files where the file system takes such
// writes: a file that only has to reach the disk then costs neither the
// memory of caching it nor the work of writing that back, which for a file
// of gigabytes is much of the work of writing it, taken from the threads
// doing the program's own. Elsewhere, or with `direct` false, it writes
// through the cache, and the disk starts on each piece at once.
//
// Each full piece is written on a thread of the writer's own while the
// next is filled, so that the disk writes while the caller makes what
// comes next; where no thread can be had, on the caller's. A failure to
// write a piece is told by the next call after it.
class PieceWriter {
public:
    // The bytes of a piece.
    static constexpr size_t kPieceBytes = size_t{8} << 20;

    // Writes into `fd`, open for writing and empty. Throws std::bad_alloc
    // when no memory can be had for the pieces.
    PieceWriter(int fd, bool direct);
    // Waits for the piece under way, and gives the descriptor its own
    // flags back.
    ~PieceWriter();
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // True while pieces go straight to the disk; asked before the first
    // piece is written.
    bool Direct() const { return m_direct; }
    // The piece being filled, kPieceBytes long, for a writer that fills it
    // itself and then calls WritePiece.
    char* Piece() const { return m_pieces[m_filling].Bytes(); }
    // Writes the first `length` bytes of the piece after the bytes written
    // before, and makes the other piece the one being filled. Only the
    // last piece may be shorter than kPieceBytes. 0 or the errno of the
    // first failure.
    int WritePiece(size_t length);
    // Adds `length` bytes after those given before, writing each piece once
    // it is full. 0 or the errno of the first failure.
    int Append(const char* bytes, size_t length);
    // Writes what Append left in the piece, waits for every piece to be
    // written, and ends the file after the last byte given. 0 or the errno
    // of the first failure.
    int Finish();

private:
    // Writes the piece `index` (`length` bytes) at the file's end so far.
    int WriteOut(int index, size_t length);

    int m_fd;
    int m_flags;          // the descriptor's own flags; -1 when they could not be read
    bool m_direct;        // the writing round's while one is under way
    MappedBytes m_pieces[2];
    int m_filling = 0;    // the piece being filled; the other is written
    size_t m_filled = 0;  // bytes Append left in the piece being filled
    off_t m_written = 0;  // bytes of the file written; the writing round's while one is under way
    size_t m_handed = 0;  // the bytes of the other piece, for its round
    // Writes the other piece, while the caller fills this one.
    HandOverThread m_writer;
};
