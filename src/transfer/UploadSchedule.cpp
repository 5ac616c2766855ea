#include "transfer/UploadSchedule.h"

#include <chrono>
#include <utility>

UploadSchedule::UploadSchedule(const std::vector<qsizetype> &folderParent,
                               const std::vector<qsizetype> &fileFolder,
                               const QList<qsizetype> &create, const QList<qsizetype> &send)
    : subfolders_(folderParent.size()), files_(folderParent.size())
{
    std::vector<char> made(folderParent.size(), 0);
    for (const qsizetype f : create)
        made[size_t(f)] = 1;
    // A job waits for the nearest folder above it that is still to be made.
    const auto waitsFor = [&](qsizetype folder) {
        while (folder >= 0 && !made[size_t(folder)])
            folder = folderParent[size_t(folder)];
        return folder;
    };
    for (const qsizetype f : create) {
        const qsizetype parent = waitsFor(folderParent[size_t(f)]);
        if (parent < 0)
            ready_.push_back({Job::Kind::Folder, f});
        else
            subfolders_[size_t(parent)].push_back(f);
    }
    for (const qsizetype i : send) {
        const qsizetype folder = waitsFor(fileFolder[size_t(i)]);
        if (folder < 0)
            ready_.push_back({Job::Kind::File, i});
        else
            files_[size_t(folder)].push_back(i);
    }
}

std::optional<UploadSchedule::Job> UploadSchedule::take(const std::function<bool()> &halted)
{
    std::unique_lock guard(lock_);
    while (!halted()) {
        if (!ready_.empty()) {
            ++underWay_;
            const Job job = ready_.front();
            ready_.pop_front();
            return job;
        }
        if (underWay_ == 0)
            return std::nullopt; // nothing left, and nothing under way can free more
        // `halted` may turn true without a word: look again now and then.
        changed_.wait_for(guard, std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

void UploadSchedule::finished(const Job &job)
{
    {
        const std::lock_guard guard(lock_);
        --underWay_;
        if (job.kind == Job::Kind::Folder) {
            // Ahead of the jobs already waiting, in their order: the folder's files, then its
            // subfolders.
            std::vector<Job> freed;
            for (const qsizetype i : std::exchange(files_[size_t(job.index)], {}))
                freed.push_back({Job::Kind::File, i});
            for (const qsizetype f : std::exchange(subfolders_[size_t(job.index)], {}))
                freed.push_back({Job::Kind::Folder, f});
            ready_.insert(ready_.begin(), freed.begin(), freed.end());
        }
    }
    changed_.notify_all();
}
