#pragma once

#include <QList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The order in which a sending's jobs may run over several connections: each folder is made
// on the server after its parent, and a folder's files are sent once it exists; no job waits
// for anything else. What a folder frees goes ahead of the jobs already waiting, so the
// sending goes deep before wide: a folder's files are sent before many more folders are made,
// and there are files to keep the line busy from the start, not only after a card's hundred
// night folders.
class UploadSchedule {
public:
    struct Job {
        enum class Kind { Folder, File } kind;
        qsizetype index; // into the sending's folders or files
    };

    // `folderParent[f]` and `fileFolder[i]`: the folder that holds folder f or file i, or -1
    // for the upload's root, which exists already. Folders in `create` are made; those of the
    // files in `send` that are not made are taken to exist.
    UploadSchedule(const std::vector<qsizetype> &folderParent,
                   const std::vector<qsizetype> &fileFolder, const QList<qsizetype> &create,
                   const QList<qsizetype> &send);

    // The next job that may run; waits while jobs under way may free more. Nothing once every
    // job has been taken and finished, or as soon as `halted` says so.
    std::optional<Job> take(const std::function<bool()> &halted);
    // Reports a taken job finished: a folder's files and subfolders may then run.
    void finished(const Job &job);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> ready_;
    std::vector<std::vector<qsizetype>> subfolders_, files_; // per folder, waiting for it
    int underWay_ = 0;
};
