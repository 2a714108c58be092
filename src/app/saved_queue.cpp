/*
 * Turns the job list into JSON text and back, and reads and writes that text as a file. On the way
 * out SaveQueue makes the folder and hands the text of SavedQueueText to the file replacement. On
 * the way in LoadQueue passes what it read to LoadedQueueOfText, which checks the version and the
 * needed facts of a row before JobOf builds the job. The writing and reading helpers come in pairs
 * that must agree on their key names, since a key missing on reading gives a default value rather
 * than an error.
 */
#include "app/saved_queue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <exception>
#include <system_error>
#include <utility>

#include "presets/file_replacement.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Written into the file and demanded on reading. A file without a version reads as 0 and is
// refused like one with another number.
constexpr int kVersion = 1;

QString Text(const std::string& text) { return QString::fromStdString(text); }
// A missing value or one that is not a string gives an empty text, so the readers below need no
// checks of their own.
std::string Text(const QJsonValue& value) { return value.toString().toStdString(); }

// An absent text is written as null, which keeps it apart from a text that is present but empty.
QJsonValue OptionalText(const std::optional<std::string>& text) {
  return text ? QJsonValue(Text(*text)) : QJsonValue();
}
std::optional<std::string> OptionalText(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  return Text(value);
}

// The list entries of a preset's values, by their keys in the file.
constexpr std::pair<const char*, std::optional<std::string> PresetValues::*> kEntryFields[] = {
    {"frameSize", &PresetValues::frameSize},
    {"videoBitrate", &PresetValues::videoBitrate},
    {"frameRate", &PresetValues::frameRate},
    {"audioBitrate", &PresetValues::audioBitrate},
    {"sampleRate", &PresetValues::sampleRate}};

QJsonObject ValuesObject(const PresetValues& values) {
  QJsonObject object;
  for (const auto& [key, field] : kEntryFields) object[key] = OptionalText(values.*field);
  // Index 0 is a real value, so "none" has to be null rather than a number.
  object["channelIndex"] = values.channelIndex ? QJsonValue(*values.channelIndex) : QJsonValue();
  return object;
}

PresetValues ValuesOf(const QJsonObject& object) {
  PresetValues values;
  for (const auto& [key, field] : kEntryFields) values.*field = OptionalText(object[key]);
  // Null or a missing key is not a number and leaves the index unset; a stored 0 comes back as 0.
  if (object["channelIndex"].isDouble()) values.channelIndex = object["channelIndex"].toInt();
  return values;
}

QJsonObject RequestObject(const TaskOptionRequest& request) {
  QJsonObject object;
  object["videoKey"] = Text(request.videoKey);
  object["audioKey"] = Text(request.audioKey);
  object["fileType"] = Text(request.fileType);
  object["forPsp"] = request.forPsp;
  object["level"] = Text(request.level);
  // Goes through a double, which holds whole numbers exactly up to 2^53 (9007199254740992).
  object["targetSize"] = static_cast<double>(request.targetSize);
  object["maxFrameSize"] = Text(request.maxFrameSize);
  object["maxFrameRate"] = Text(request.maxFrameRate);
  object["passThrough"] = Text(request.passThrough);
  object["chosen"] = ValuesObject(request.chosen);
  object["factory"] = ValuesObject(request.factory);
  object["outputFolder"] = Text(request.outputFolder);
  object["overwrite"] = request.overwrite;
  object["inputFile"] = Text(request.inputFile.string());
  object["inputFormat"] = Text(request.inputFormat);
  return object;
}

TaskOptionRequest RequestOf(const QJsonObject& object) {
  TaskOptionRequest request;
  request.videoKey = Text(object["videoKey"]);
  request.audioKey = Text(object["audioKey"]);
  request.fileType = Text(object["fileType"]);
  request.forPsp = object["forPsp"].toBool();
  request.level = Text(object["level"]);
  request.targetSize = static_cast<int64_t>(object["targetSize"].toDouble());
  request.maxFrameSize = Text(object["maxFrameSize"]);
  request.maxFrameRate = Text(object["maxFrameRate"]);
  request.passThrough = Text(object["passThrough"]);
  request.chosen = ValuesOf(object["chosen"].toObject());
  request.factory = ValuesOf(object["factory"].toObject());
  request.outputFolder = Text(object["outputFolder"]);
  request.overwrite = object["overwrite"].toBool();
  request.inputFile = Text(object["inputFile"]);
  request.inputFormat = Text(object["inputFormat"]);
  return request;
}

// Of the built records just the output's file name is written; BuildRecords makes the rest again
// from the request.
QJsonObject JobObject(const Job& job) {
  QJsonObject object;
  object["source"] = Text(job.Source.string());
  object["durationUs"] = static_cast<double>(job.DurationUs);
  object["request"] = RequestObject(job.Request);
  object["output"] = Text(job.Output.FileName);
  object["outputFile"] = Text(job.OutputFile.string());
  object["outputExisted"] = job.OutputExisted;
  object["status"] = StatusText(job.Status);
  object["reason"] = Text(job.Reason);
  QJsonArray texts;
  // The texts are stored by position, without names, so a change in the column order changes the
  // meaning of files already written.
  for (int column = 0; column < kAvcRecTextCount; ++column) {
    texts.append(Text(job.Texts.Text(static_cast<JobColumn>(column))));
  }
  object["texts"] = texts;
  return object;
}

// Counterpart of the column loop in JobObject: the fields must stand here in the order of the
// columns there. The column is not checked, so the caller keeps it from 0 to kAvcRecTextCount - 1.
void SetText(TAvcRec& texts, int column, const std::string& text) {
  std::string* const fields[kAvcRecTextCount] = {
      &texts.InputFile, &texts.TotalTime,   &texts.FileSize,  &texts.OutputFile,
      &texts.Progress,  &texts.CurrentTime, &texts.OutputSize};
  *fields[column] = text;
}

// The records are built again from the request, under the name planned.
void BuildRecords(Job& job, const std::string& plannedOutput) {
  try {
    job.Input = BuildInputOptions(job.Request);
    job.Output = BuildOutputOptions(job.Request);
  } catch (const std::exception& error) {
    // One row whose request can no longer be built is marked and stays in the list, while the
    // other rows still load.
    job.Status = JobStatus::Failed;
    job.Reason = error.what();
  }
  // Set after the try block, so the planned name replaces the one the builder chose and is there
  // for a failed row too.
  job.Output.FileName = plannedOutput;
}

Job JobOf(const QJsonObject& object) {
  Job job;
  job.Source = Text(object["source"]);
  job.DurationUs = static_cast<int64_t>(object["durationUs"].toDouble());
  job.Request = RequestOf(object["request"].toObject());
  job.OutputFile = Text(object["outputFile"]);
  job.OutputExisted = object["outputExisted"].toBool();
  job.Status = StatusOfText(Text(object["status"]));
  job.Reason = Text(object["reason"]);
  const QJsonArray texts = object["texts"].toArray();
  // Bounded by both counts: with 5 stored texts the last two fields keep their defaults, and
  // surplus entries are ignored.
  for (int column = 0; column < kAvcRecTextCount && column < texts.size(); ++column) {
    SetText(job.Texts, column, Text(texts[column]));
  }
  // A conversion that was running when the program ended did not finish.
  if (Active(job.Status)) {
    job.Status = JobStatus::Waiting;
    // These three texts describe the broken-off run; the input's texts and the output file's stay
    // as stored.
    job.Texts.Progress.clear();
    job.Texts.CurrentTime.clear();
    job.Texts.OutputSize.clear();
  }
  // Comes last because it needs the request and may set the status to Failed, which the change to
  // Waiting above would otherwise overwrite.
  BuildRecords(job, Text(object["output"]));
  return job;
}

// Checks just the facts a row cannot do without; other keys may be missing and take defaults.
// Calling toObject first does no harm, as a value of another kind gives an empty object.
bool IsJob(const QJsonValue& value) {
  const QJsonObject object = value.toObject();
  return value.isObject() && object["source"].isString() && object["output"].isString() &&
         object["request"].isObject() && object["status"].isString();
}

}  // namespace

std::string SavedQueueText(const std::vector<Job>& jobs) {
  QJsonArray rows;
  for (const Job& job : jobs) rows.append(JobObject(job));
  QJsonObject queue;
  queue["version"] = kVersion;
  queue["jobs"] = rows;
  return QJsonDocument(queue).toJson().toStdString();
}

LoadedQueue LoadedQueueOfText(const std::string& text) {
  QJsonParseError parsing{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parsing);
  if (parsing.error != QJsonParseError::NoError || !document.isObject()) {
    return {{}, "it is damaged (" + parsing.errorString().toStdString() + ")", {}};
  }
  const QJsonObject queue = document.object();
  if (queue["version"].toInt() != kVersion) {
    return {{}, "it was written by another version", {}};
  }
  const QJsonArray rows = queue["jobs"].toArray();
  LoadedQueue loaded;
  for (const QJsonValue& row : rows) {
    // One bad row refuses the whole file: the rows read so far are dropped and the result has no
    // jobs, only the problem.
    if (!IsJob(row)) return {{}, "it is damaged (a row lacks its facts)", {}};
    const QJsonObject object = row.toObject();
    // Has to look at the stored status, because JobOf turns a running row into a waiting one. An
    // output of "/videos/a.mp4" adds "/videos"; two such rows in one folder add it twice.
    if (Active(StatusOfText(Text(object["status"])))) {
      loaded.interruptedFolders.push_back(fs::path(Text(object["output"])).parent_path());
    }
    loaded.jobs.push_back(JobOf(object));
  }
  return loaded;
}

// The error text is set on failure and left untouched on success. A folder that already exists
// does not count as a failure.
bool SaveQueue(const fs::path& file, const std::vector<Job>& jobs, std::string& error) {
  std::error_code failure;
  fs::create_directories(file.parent_path(), failure);
  if (!failure) failure = ReplaceFileContents(file, SavedQueueText(jobs));
  if (failure) error = failure.message();
  return !failure;
}

LoadedQueue LoadQueue(const fs::path& file) {
  std::string text;
  const std::error_code error = ReadFileContents(file, text);
  // Tested before the general error, so that a first start without a file gives an empty list and
  // no problem to report.
  if (error == std::errc::no_such_file_or_directory) return {};
  if (error) return {{}, "it cannot be read (" + error.message() + ")", {}};
  return LoadedQueueOfText(text);
}

}  // namespace ombrel
