// One lock around what the program reads and writes of its open card files (the main resource
// file's pictures, the parameter files) and around the storage-card monitor's close and reopen
// of those files after the card came back: a reader on the main thread never finds its file
// closed under it. Recursive; held only for one read or one save.
#pragma once

void LockCardFiles();
void UnlockCardFiles();

class CardFilesLock {
public:
    CardFilesLock() { LockCardFiles(); }
    ~CardFilesLock() { UnlockCardFiles(); }
    CardFilesLock(const CardFilesLock&) = delete;
    CardFilesLock& operator=(const CardFilesLock&) = delete;
};
