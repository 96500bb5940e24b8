/*
 * Turns the job tree into the merge window's lists, edits those lists, and turns them back into a
 * job tree. An entry is a text and a job ID at the same index, and the ID, as decimal text, links
 * it to its job, its saved edits and its old record. ListBox3 is a working copy of the current
 * item's inputs, so each change to it is stored back under the item's index. The rebuild first
 * drops jobs that are no longer free, then re-adds freed files, and appends the merged jobs last.
 */
#include "merge/MergeLists.h"

#include "editing/CropRules.h"
#include "editing/EditRows.h"
#include "editing/EffectSettings.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "media/Probe.h"
#include "merge/MergeStage.h"
#include "settings/FileNames.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace merge {

// The rows must be valid indexes in ascending order; neither is checked. The new item becomes the
// current one, and ListBox3 already holds its inputs.
int MergeLists::mergeFiles(const std::vector<int>& rows, int& counter, int& nextJobId) {
    ListBox3.clear();
    for (int row : rows)
        ListBox3.append(ListBox1.text[row], ListBox1.ids[row]);
    // Removal goes from the last row to the first, so that the rows still to be removed keep their
    // indexes. Going forward, removing row 1 would turn row 3 into row 2.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r)
        ListBox1.removeAt(*r);
    QString name = QStringLiteral("Merged Item %1").arg(counter);
    // With counter 1 and items 1 and 2 already present, the loop stops at "Merged Item 3"; the
    // increment below leaves the counter at 4 for the next call.
    while (ListBox2.text.contains(name))
        name = QStringLiteral("Merged Item %1").arg(++counter);
    ListBox2.append(name, QString::number(nextJobId++));
    MergeFileLists << ListBox3.text;
    MergeIdLists << ListBox3.ids;
    ++counter;
    CurrentMergedItem = ListBox2.size() - 1;
    return CurrentMergedItem;
}

// The files go to the end of ListBox1 under the IDs they had as inputs. Whichever item was shown
// before, none is current afterwards, so moveIn, moveOut and move do nothing until an item is
// shown or made.
void MergeLists::split(int item) {
    if (item < 0 || item >= ListBox2.size())
        return;
    for (int i = 0; i < MergeFileLists[item].size(); ++i)
        ListBox1.append(MergeFileLists[item][i], MergeIdLists[item][i]);
    ListBox3.clear();
    // The name list and both input lists must lose the same index, or the items behind it would
    // show each other's inputs.
    ListBox2.removeAt(item);
    MergeFileLists.removeAt(item);
    MergeIdLists.removeAt(item);
    CurrentMergedItem = -1;
}

// Does not check the index: CurrentMergedItem must name an existing item, which the callers make
// sure of by returning early when it is negative.
void MergeLists::storeCurrent() {
    MergeFileLists[CurrentMergedItem] = ListBox3.text;
    MergeIdLists[CurrentMergedItem] = ListBox3.ids;
}

void MergeLists::moveIn(const std::vector<int>& rows) {
    if (CurrentMergedItem < 0 || ListBox1.size() == 0)
        return;
    for (int row : rows)
        ListBox3.append(ListBox1.text[row], ListBox1.ids[row]);
    for (auto r = rows.rbegin(); r != rows.rend(); ++r)
        ListBox1.removeAt(*r);
    storeCurrent();
}

// Taking out the last input leaves the item in place with an empty input list; the item itself
// goes only through split.
void MergeLists::moveOut(int row) {
    if (CurrentMergedItem < 0 || row < 0 || row >= ListBox3.size())
        return;
    ListBox1.append(ListBox3.text[row], ListBox3.ids[row]);
    ListBox3.removeAt(row);
    storeCurrent();
}

// Moving the first row up gives other = -1, and moving the last row down gives other = size; both
// are ignored.
void MergeLists::move(int row, bool up) {
    const int other = up ? row - 1 : row + 1;
    if (CurrentMergedItem < 0 || row < 0 || row >= ListBox3.size() || other < 0 || other >= ListBox3.size())
        return;
    ListBox3.swap(row, other);
    storeCurrent();
}

// Nothing has to be saved from the item shown before, because each change to ListBox3 was stored
// at once.
void MergeLists::showItem(int item) {
    if (item < 0 || item >= ListBox2.size())
        return;
    CurrentMergedItem = item;
    ListBox3.text = MergeFileLists.value(item);
    ListBox3.ids = MergeIdLists.value(item);
}

void MergeLists::rename(int item, const QString& name) {
    if (item >= 0 && item < ListBox2.size())
        ListBox2.text[item] = name;
}

bool loadMergeStart(const JobTree& tree, MergeStart* start) {
    *start = MergeStart{};
    MergeLists& l = start->lists;
    for (int i = 0; i < tree.topLevelCount(); ++i) {
        JobNode* job = tree.topLevel(i);
        const QString id = QString::number(job->rec.JobID);
        if (!job->rec.Merged) {
            l.ListBox1.append(job->rec.FileName, id);
            if (jobs::carriesEdits(job->rec))
                l.Edits.insert(id, job->rec);
            continue;
        }
        l.ListBox2.append(job->rec.FileName, id);
        // The ID and the record copied below take the same index in their two lists;
        // applyMergeResult finds an ID here and uses its index to fetch the old record.
        start->oldMergedIds << id;
        if (job->rec.FileName.isEmpty())
            return false;
        start->MergedJobCopies.push_back(job->rec);
        QStringList paths, ids;
        for (const JobNode* input : inputNodes(*job)) {
            paths << input->rec.FileName;
            ids << QString::number(input->rec.JobID);
            if (jobs::carriesEdits(input->rec))
                l.Edits.insert(ids.back(), input->rec);
        }
        if (!paths.isEmpty()) {
            l.MergeFileLists << paths;
            l.MergeIdLists << ids;
        }
    }
    return true;
}

// On failure the record and the duration are left as the caller passed them. FileName holds the
// full path, Caption just the last part of it.
bool probeRecord(const QString& path, int32_t jobId, TTree* record, QString* durationMs) {
    media::Probe probe;
    const bool open = probe.Open(settings::fileNameStd(path));
    // Handles waiting events between files, so that a long list does not freeze the program. Event
    // handlers can therefore run while a rebuild is half done.
    QCoreApplication::processEvents();
    if (!open)
        return false;
    *record = jobs::makeJobRecord(probe, jobId);
    // The list shows the path as the window held it.
    record->FileName = record->OutputBaseName = path;
    record->Caption = QFileInfo(path).fileName();
    if (durationMs)
        *durationMs = jobs::durationTextFromInfo(probe.InfoText(), 12);
    return true;
}

namespace {

// "0:02", "0:02.5", "1:00:03": as short as the time allows.
QString shortTime(int64_t us) {
    // Works in whole milliseconds and drops the rest. 2500000 gives 2 seconds and 500 ms, so
    // "0:02" and ".500", which is cut to ".5".
    const int64_t seconds = us / 1000000;
    QString text = seconds >= 3600
                       ? QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                                           static_cast<long long>(seconds / 60 % 60),
                                           static_cast<long long>(seconds % 60))
                       : QString::asprintf("%lld:%02lld", static_cast<long long>(seconds / 60),
                                           static_cast<long long>(seconds % 60));
    if (const int64_t ms = us / 1000 % 1000; ms != 0) {
        QString fraction = QString::asprintf(".%03lld", static_cast<long long>(ms));
        // Ends before the point is reached, since ms is not zero and one of its digits stays.
        // Leading zeros are kept: 5 ms remains ".005".
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += fraction;
    }
    return text;
}

} // namespace

QString editNote(const TTree& edits) {
    QStringList parts;
    if (edits.ClipOn)
        parts << QStringLiteral("clip %1\u2013%2").arg(shortTime(edits.ClipStart), shortTime(edits.ClipEnd));
    if (edits.CropOn)
        parts << QStringLiteral("crop");
    if (edits.EffectOn)
        parts << QStringLiteral("effect");
    return parts.join(QStringLiteral(", "));
}

namespace {

// A file that returns from a merged item gets its clip, crop and effect rows back.
void restoreEdits(JobTree& tree, JobNode* job, const TTree& edits) {
    // The edits go through the editing functions so that the job gets its rows as well as the
    // values in its record.
    const TTree& e = edits;
    if (e.ClipOn)
        editing::applyClip(tree, job, e.ClipStart, e.ClipEnd);
    if (e.CropOn)
        editing::applyCrop(tree, job, {e.CropPrevLeft, e.CropPrevRight, e.CropPrevTop, e.CropPrevBottom},
                           {e.CropLeft, e.CropRight, e.CropTop, e.CropBottom},
                           {e.CropViewLeft, e.CropViewRight, e.CropViewTop, e.CropViewBottom});
    if (e.EffectOn)
        editing::applyEffect(tree, job, editing::effectSettingsOf(e));
    if (e.SizeLimit > 0)
        editing::applySizeLimit(tree, job, e.SizeLimit);
    // The windows' scales, which the rows do not show.
    jobs::takeEdits(e, job->rec);
}

// Writes one detail row for each value that is not zero. It must run after the input rows are in
// place, because inputNodes stops reading at the first feature row.
void addEffectRows(JobTree& tree, JobNode* job) {
    const TTree& r = job->rec;
    TTree effect;
    effect.Caption = QStringLiteral("Effect");
    JobNode* row = tree.appendChild(job, effect, true);
    const std::pair<const char*, int32_t> values[] = {{"Brightness = ", r.Brightness},
                                                      {"Contrast = ", r.Contrast},
                                                      {"Saturation = ", r.Saturation},
                                                      {"Mosaic = ", r.Mosaic},
                                                      {"Blur = ", r.Blur},
                                                      {"Sharpen = ", r.Sharpen},
                                                      {"Emboss = ", r.Emboss},
                                                      {"Noise = ", r.Noise},
                                                      {"Old Film = ", r.OldFilm},
                                                      {"Red = ", r.Red},
                                                      {"Green = ", r.Green},
                                                      {"Blue = ", r.Blue}};
    for (const auto& [label, value] : values) {
        if (value == 0)
            continue;
        TTree detail;
        detail.Caption = QLatin1String(label) + QString::number(value);
        tree.appendChild(row, detail, false);
    }
}

} // namespace

void applyMergeResult(JobTree& tree, const MergeStart& start, const MergeLists& result, int& nextJobId,
                      const RebuildHost& host) {
    // A copy, because the matching below marks and removes entries while the window's result stays
    // unchanged.
    PairedList free = result.ListBox1;
    // Jobs that stay keep their place; every other top-level job goes, merged jobs included.
    for (int i = 0; i < tree.topLevelCount();) {
        JobNode* job = tree.topLevel(i);
        // A file merged and split again within one session still has its old ID here, so its job
        // is found and stays untouched with its settings.
        const qsizetype at = free.ids.indexOf(QString::number(job->rec.JobID));
        if (at < 0) {
            tree.removeNode(job);
            // Removing a job shifts the indexes, so the scan starts over and meets the kept jobs
            // again. This works because matched entries are only marked: were they removed from
            // the list at once, a kept job would not be found the second time and would be
            // deleted.
            i = 0;
            continue;
        }
        free.text[at] = QStringLiteral("D!");
        ++i;
    }
    // What is left after this has no top-level job in the tree and must be added.
    for (int i = free.size() - 1; i >= 0; --i)
        if (free.text[i] == QLatin1String("D!"))
            free.removeAt(i);

    // Files that came back from merged items.
    for (int i = 0; i < free.size(); ++i) {
        TTree rec;
        QString total;
        // The job takes back the ID it had as an input, under which its edits are filed. A file
        // that cannot be opened gets no job.
        if (!probeRecord(free.text[i], free.ids[i].toInt(), &rec, &total))
            continue;
        if (host.totalTime)
            host.totalTime(total);
        JobNode* job = tree.appendJob(rec);
        if (const auto edits = result.Edits.constFind(free.ids[i]); edits != result.Edits.constEnd())
            restoreEdits(tree, job, *edits);
        // The profile goes to the selected jobs, so the new job has to be selected alone before
        // the call.
        host.selectOnly(job);
        host.applyProfile();
    }

    for (int m = 0; m < result.ListBox2.size(); ++m) {
        const QString name = result.ListBox2.text[m];
        const QString id = result.ListBox2.ids[m];
        TTree rec;
        // Merged jobs that existed before were removed above too, as their IDs are not among the
        // free files. They are built again from the saved record, which keeps their settings under
        // the name the window now has, and end up behind the free jobs.
        const qsizetype old = start.oldMergedIds.indexOf(id);
        const bool existed = old >= 0 && old < static_cast<qsizetype>(start.MergedJobCopies.size());
        if (existed) {
            rec = start.MergedJobCopies[static_cast<size_t>(old)];
            rec.FileName = name;
            rec.Caption = QFileInfo(name).fileName();
            rec.State = QStringLiteral("Ready");
        } else {
            rec.JobID = id.toInt();
            rec.FileName = rec.OutputBaseName = name;
            rec.Caption = QFileInfo(name).fileName();
            rec.Merged = true;
            rec.ProfileName = rec.EstimatedSize = rec.State = QStringLiteral("---");
            // Marks a job without a profile; the size estimate further down is skipped for this
            // value.
            rec.ProfileIndex = -1;
            rec.Volume = -1;
        }
        JobNode* job = tree.appendJob(rec);
        if (!existed)
            host.selectOnly(job);

        int64_t duration = 0;
        bool video = false, audio = false;
        int32_t width = 0, height = 0;
        double rate = 0;
        const QStringList paths = result.MergeFileLists.value(m);
        const QStringList inputIds = result.MergeIdLists.value(m);
        for (qsizetype k = 0; k < paths.size(); ++k) {
            TTree input;
            // A file that cannot be opened is left out of the rows and the totals, though its ID
            // is used up.
            if (!probeRecord(paths[k], nextJobId++, &input))
                continue;
            // An input is converted with the merged job's settings, so its row carries no profile,
            // size, state or output name of its own.
            input.ProfileName.clear();
            input.EstimatedSize.clear();
            input.State.clear();
            input.OutputBaseName.clear();
            // The input has a new ID by now, but its edits are still found under the one it had in
            // the window. A file without edits gets those of a default record.
            jobs::takeEdits(result.Edits.value(inputIds.value(k)), input);
            // The joined output is as long as its pieces.
            duration += jobs::convertedLength(input);
            video = video || input.HasVideo;
            audio = audio || input.HasAudio;
            // The first input that has a picture size sets size and rate for the whole job. With a
            // 0x0 input followed by one of 1280x720, the job becomes 1280x720.
            if (width + height == 0) {
                width = input.SourceWidth;
                height = input.SourceHeight;
                rate = input.SourceFrameRate;
            }
            tree.appendChild(job, input, false);
        }
        // The job was added before its inputs were probed, so the totals are written straight into
        // the tree's record and rowChanged reports them afterwards.
        TTree& r = job->rec;
        r.Duration = duration;
        // The duration is in microseconds: 3723000000 gives 1 hour, 62 % 60 = 2 minutes and 3723 %
        // 60 = 3 seconds, so "01:02:03".
        r.DurationText =
            QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(duration / 3600000000),
                              static_cast<long long>(duration / 60000000 % 60),
                              static_cast<long long>(duration / 1000000 % 60));
        r.HasVideo = video;
        r.HasAudio = audio;
        r.SourceWidth = width;
        r.SourceHeight = height;
        r.SourceFrameRate = rate;
        if (r.ProfileIndex != -1)
            r.EstimatedSize = jobs::estimatedSizeOf(r);
        tree.rowChanged(job);
        host.applyProfile();
        if (r.EffectOn)
            addEffectRows(tree, job);
        if (r.SizeLimit > 0)
            editing::applySizeLimit(tree, job, r.SizeLimit);
    }
}

} // namespace merge
