#pragma once
// A file written for the operator (the backup, an export, a printed PDF),
// whole or not at all. The new content is written into a file of its own in
// the target's folder: a file without a name where the file system makes
// one (a crash then leaves nothing of it behind), otherwise a temporary
// named `<target>.XXXXXX`. Only Commit puts it in the target's place, once
// it is on disk, in one rename that replaces an earlier file; a cancel, a
// failure or a WholeFile destroyed before Commit leaves nothing of it and
// the earlier file as it was.
//
// A content under way holds an exclusive flock on its file, so that
// RemoveStaleTemporaries never takes the named temporary of a copy of the
// program still writing.

#include <string>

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
    // Drops the content; the target stays as it was.
    void Abandon();

    // Removes what crashed writers left of `target` (UTF-8): the regular
    // files of this user in its folder named `<target's name>.` and six
    // letters or digits, as Begin names its temporaries, that no writer
    // holds. Other files are left alone.
    static void RemoveStaleTemporaries(const std::string& target);

    // For tests: every content begun from now on waits under a temporary
    // name, as on a file system that makes no file without a name; false
    // ends that.
    static void NameEveryTemporaryForTests(bool named);

private:
    bool BeginUnnamed(const std::string& folder);
    bool BeginNamed();
    void Close();

    std::string m_target;     // UTF-8, while a content is under way
    std::string m_path;       // as Path() tells
    std::string m_temporary;  // the temporary name the content has now; empty when it has none
    int m_fd = -1;
};
