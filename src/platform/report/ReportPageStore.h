#pragma once
// The pages of one screen generation, numbered from 1. The pages asked for most recently stay in
// memory up to a budget; the others are written once, compressed, to a temporary file and read
// back when asked for again. So a 20,000-page report costs the memory of its latest pages, and
// paging back never runs the report's events again. A page leaves memory only once its bytes are
// on disk (written and flushed without error); a page read back is checked against the checksum
// kept for it, so a damaged file is an error, never a wrong page.
#include "platform/report/ReportPage.h"

#include <QString>
#include <memory>
#include <set>
#include <vector>

class DiskFile;

class ReportPageStore {
public:
    static constexpr size_t defaultBudgetBytes = size_t(32) << 20;
    // The pages asked for last are kept whatever the budget, so that a page pointer stays valid
    // while a few other pages are looked at (a painter, a search, a test comparing pages).
    static constexpr int alwaysResident = 8;

    // folder: where the temporary file goes; empty: the system's temporary folder.
    explicit ReportPageStore(size_t budgetBytes = defaultBudgetBytes, QString folder = QString());
    ~ReportPageStore();
    ReportPageStore(const ReportPageStore &) = delete;
    ReportPageStore &operator=(const ReportPageStore &) = delete;

    // Appends the next page (its number is size() + 1).
    void add(std::unique_ptr<ReportPage> page);
    int size() const { return int(m_slots.size()); }
    // Page pageNo, read back from the file when it was set aside; nullptr outside 1..size().
    // The pointer stays valid until at least alwaysResident other pages have been asked for.
    // Reading the file back fails only when the file was damaged from outside: an Error.
    const ReportPage *page(int pageNo) const;
    // Pages held in memory now, and their bytes (the file's are not counted).
    int residentCount() const;
    size_t memoryBytes() const;
    qint64 fileBytes() const { return m_fileSize; }

private:
    struct Slot {
        std::unique_ptr<ReportPage> page; // null while set aside
        std::shared_ptr<ReportFontTable> fonts;
        qint64 offset = -1; // in the file; -1: never written
        qint64 length = 0;
        quint32 checksum = 0; // of the bytes written
        quint64 lastUse = 0; // 0: not in memory
    };
    void touch(int index) const;
    void trimToBudget() const;
    // Writes the page to the file once and flushes it; false when the file cannot take it (the page
    // then stays in memory, and so do the pages after it).
    bool setAside(Slot &slot) const;
    std::unique_ptr<ReportPage> readBack(const Slot &slot, int pageNo) const;

    size_t m_budget;
    QString m_folder;
    mutable std::vector<Slot> m_slots;
    mutable size_t m_residentBytes = 0;
    mutable quint64 m_clock = 0;
    mutable std::set<std::pair<quint64, int>> m_byLastUse; // the pages in memory, least recently used first
    mutable std::unique_ptr<DiskFile> m_file;
    mutable qint64 m_fileSize = 0;
    mutable bool m_fileFailed = false;
};
