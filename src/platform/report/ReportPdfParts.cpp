#include "platform/report/ReportPdfParts.h"

#include "platform/Errors.h"
#include "platform/app/DiskFile.h"
#include "platform/report/ReportPage.h"
#include "platform/report/ReportUnits.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {
// Runs start short, so that a report of a few pages is painted on both threads too, and grow to
// their full length, which keeps the hand-overs few on a long report.
size_t pagesPerRun(size_t runsHandedOver)
{
    return runsHandedOver < 2 ? 4 : runsHandedOver < 4 ? 8 : 16;
}
constexpr size_t runsWaiting = 4; // per painter: bounds the pages held in memory
} // namespace

// One painting thread and its part.
struct PdfPainter {
    std::unique_ptr<DiskFile> file;
    std::thread thread;
    int pages = 0;
};

struct PageRun {
    int number = 0;
    std::vector<std::unique_ptr<ReportPage>> pages;
};

class ReportPdfParts::Shared {
public:
    QPageLayout layout;
    QString title;
    QString owner;
    std::vector<PdfPainter> painters;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<PageRun> queue;
    bool closing = false;   // no more runs will come
    bool stopping = false;  // give up: an error or the object goes away
    std::exception_ptr error;
    // Each run's painter and the place of its first page there, by run number.
    std::vector<PagePlace> runPlaces;

    void paint(int part)
    {
        try {
            PdfPainter &me = painters[size_t(part)];
            QPdfWriter writer(me.file.get());
            writer.setPageLayout(layout);
            writer.setTitle(title);
            writer.setCreator(QStringLiteral("R213"));
            QPainter painter;
            double scale = 0;
            int painted = 0;
            const auto begin = [&] {
                if (!painter.begin(&writer)) {
                    me.file->check();
                    throw EInOutError(QStringLiteral("Não foi possível iniciar o PDF \"%1\".").arg(owner), 5);
                }
                scale = ReportUnits::dotsPerMicrometre(writer.resolution());
            };
            if (part == 0)
                begin(); // the first part always has a page
            for (;;) {
                PageRun run;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [this] { return stopping || closing || !queue.empty(); });
                    if (stopping || queue.empty())
                        break;
                    run = std::move(queue.front());
                    queue.pop_front();
                    if (runPlaces.size() <= size_t(run.number))
                        runPlaces.resize(size_t(run.number) + 1);
                    runPlaces[size_t(run.number)] = PagePlace{part, me.pages};
                    me.pages += int(run.pages.size());
                }
                changed.notify_all();
                for (const auto &page : run.pages) {
                    if (!painter.isActive())
                        begin();
                    else if (painted > 0)
                        writer.newPage();
                    ReportPagePainter::paint(painter, *page, QPointF(0, 0), scale);
                    ++painted;
                }
            }
            const bool ended = !painter.isActive() || painter.end();
            // Every write of the part checked, the last buffered bytes on disk: a part that missed
            // one is an error here, never a file with a hole handed on.
            me.file->flush();
            me.file->check();
            if (!ended)
                throw EInOutError(QStringLiteral("Não foi possível concluir o PDF \"%1\".").arg(owner), 5); // a write that failed says why; else Qt's own refusal below
            if (painter.isActive())
                throw EInOutError(QStringLiteral("Não foi possível concluir o PDF \"%1\".").arg(owner), 5);
            // Every write of the part checked, the last buffered bytes on disk: a part that missed
            // one is an error here, never a file with a hole handed on.
            me.file->flush();
            me.file->check();
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!error)
                error = std::current_exception();
            stopping = true;
            changed.notify_all();
        }
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        join();
    }

    void join()
    {
        for (PdfPainter &p : painters)
            if (p.thread.joinable())
                p.thread.join();
    }

    void raiseError()
    {
        std::exception_ptr e;
        {
            std::lock_guard lock(mutex);
            e = error;
        }
        if (e) {
            stop();
            std::rethrow_exception(e);
        }
    }
};

int ReportPdfParts::defaultThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, 2);
}

ReportPdfParts::ReportPdfParts(const QPageLayout &layout, const QString &title, int threads, const QString &owner)
    : m_shared(std::make_unique<Shared>())
{
    m_shared->layout = layout;
    m_shared->title = title;
    m_shared->owner = owner.isEmpty() ? QStringLiteral("PDF") : owner;
    m_shared->painters.resize(size_t(std::max(1, threads)));
    for (PdfPainter &p : m_shared->painters) {
        // Drawn to a temporary file, never into memory: a long report keeps its memory.
        p.file = DiskFile::temporary(QDir::tempPath(), QStringLiteral("r213-"), QStringLiteral(".pdf"), m_shared->owner);
    }
    for (size_t i = 0; i < m_shared->painters.size(); ++i)
        m_shared->painters[i].thread = std::thread([shared = m_shared.get(), i] { shared->paint(int(i)); });
}

ReportPdfParts::~ReportPdfParts()
{
    m_shared->stop();
}

void ReportPdfParts::add(std::unique_ptr<ReportPage> page)
{
    m_run.push_back(std::move(page));
    if (m_run.size() >= pagesPerRun(m_runSizes.size()))
        handOver();
}

void ReportPdfParts::handOver()
{
    m_shared->raiseError();
    if (m_run.empty())
        return;
    // The painters read fonts of their own: the generation goes on adding to its table.
    auto fonts = std::make_shared<ReportFontTable>();
    if (const std::shared_ptr<ReportFontTable> &generated = m_run.front()->fonts)
        for (int i = 0; i < generated->size(); ++i)
            fonts->indexOf(generated->font(i), generated->stretch(i));
    PageRun run;
    run.number = int(m_runSizes.size());
    m_runSizes.push_back(int(m_run.size()));
    for (auto &page : m_run) {
        page->fonts = fonts;
        run.pages.push_back(std::move(page));
    }
    m_run.clear();
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->changed.wait(lock, [this] {
            return m_shared->stopping || m_shared->queue.size() < runsWaiting * m_shared->painters.size();
        });
        if (!m_shared->stopping)
            m_shared->queue.push_back(std::move(run));
    }
    m_shared->changed.notify_all();
    m_shared->raiseError();
}

void ReportPdfParts::finish()
{
    handOver();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closing = true;
    }
    m_shared->changed.notify_all();
    m_shared->join();
    m_shared->raiseError();
    // Every run in order, each page where its painter put it.
    // A painter that got no run wrote no file: the parts are the first and those with pages.
    std::vector<int> partOf(m_shared->painters.size(), -1);
    m_files.clear();
    for (size_t i = 0; i < m_shared->painters.size(); ++i) {
        if (i == 0 || m_shared->painters[i].pages > 0) {
            partOf[i] = int(m_files.size());
            m_files << m_shared->painters[i].file->fileName();
        }
    }
    m_pages.clear();
    for (size_t r = 0; r < m_runSizes.size(); ++r) {
        const PagePlace first = m_shared->runPlaces.at(r);
        for (int i = 0; i < m_runSizes[r]; ++i)
            m_pages.push_back(PagePlace{partOf.at(size_t(first.part)), first.index + i});
    }
}

