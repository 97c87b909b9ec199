#pragma once

#include <QString>
#include <QStringList>

class UserDialogs;

// Stateless helpers that turn titles and URLs into names the file system
// accepts, split paths and URLs, find free names and list folders. None lets
// an error escape: a failing file-system call gives the defined result.
//
// Paths use "/". An absolute path is the drive form; a path that starts with
// "//" is the network form (//server/share/...). Where a name is split at its
// last ".", or a counter found between "[" and "]", text mode applies: the
// full-width forms "．", "［" and "］" count as well.

// The text made safe as one file- or folder-name component, possibly empty:
// the nine characters \ / : * ? " < > | go (full-width forms too), then CR, LF,
// NUL and every other control character (tab, escape, DEL, U+0080..U+009F)
// and the bidirectional controls (U+061C, U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069), then leading and trailing dots. What is left is cut at whole characters to
// 400 GBK bytes and to 240 UTF-8 bytes, so that a counter and an extension
// still fit the 255-byte name limit. Spaces stay.
QString CleanFileName(const QString &text);

// The length cut of CleanFileName alone: whole characters within 400 GBK and
// 240 UTF-8 bytes.
QString CutToNameLimit(const QString &text);

// The path unchanged when its name is free (NameTaken: a link counts as a
// file, a dead transfer's placeholder does not); else the first free variant
// folder/base[0001].ext, base[0002].ext, ... (base cut to 100 characters, an
// existing numeric counter dropped first so the plain name is tried again).
QString UniqueFileName(const QString &path);

// The last segment of a path or URL (split at "/" and "\"), trimmed; with
// dropExtension, without the text from its last ".".
QString FileNameFromPath(const QString &pathOrUrl, bool dropExtension = false);

// The address without the user and password of its authority
// (scheme://user:password@host/... gives scheme://host/...).
QString WithoutCredentials(const QString &url);

// scheme://host[:port] of scheme://host[:port]/path, else the URL unchanged.
QString SiteRootOfUrl(const QString &url);

// Creates every missing folder of the path, which is used as the user gave it
// (no component is cleaned: ".papers", "a:b" and "..." are folder names like
// any other). Returns the path without trailing "/", or empty when the folder
// is not there afterwards; *error then gets the file system's reason. A
// network path with an empty server name shows "文件夹名称有误！不能创建文件夹！"
// through `dialogs`.
QString CreateFolderPath(const QString &folderPath, UserDialogs &dialogs, QString *error = nullptr);

// The extension (no dot, at most 6 characters) of the path's last segment, or
// empty; *base gets the name without it. Both trimmed.
QString SplitNameAndExtension(const QString &path, QString *base = nullptr);

// The folder part up to and including the last "/", or empty; *extension and
// *base as SplitNameAndExtension, except that a name like ".pdf" stays whole
// as the base with no extension.
QString SplitPath(const QString &path, QString *extension = nullptr, QString *base = nullptr);

// The counter of a name ending in "[number]" (trimmed number text), with *base
// the text before the "["; else empty and *base the whole name.
QString SplitBracketNumber(const QString &name, QString *base = nullptr);

// True when the text, without surrounding spaces, is a decimal number such as
// 12, 0003, -1, 2.5 or 1e9 (not empty, not hexadecimal, not inf or nan).
bool ReadsAsNumber(QStringView text);

// A file (not a folder) / a folder exists at the path; any error reads as false.
bool FileExists(const QString &path);
bool FolderExists(const QString &path);

// Whether two paths name the same folder. Two names of one existing folder
// (a link, "..", another case on a file system that ignores case) are the
// same; otherwise the cleaned absolute paths are compared, so a final "/" or
// a "." makes no difference, and case counts except on Windows and macOS.
bool SameFolder(const QString &a, const QString &b);

// The text without CR, LF and NUL characters.
QString RemoveLineBreaks(const QString &text);

// Appends folder/name for every subfolder (absolute folders only). Direct
// subfolders of a folder come first, then the subtree of each in turn. Hidden
// entries count; pagefile.sys and RECYCLER at the root "/" never do; links to
// folders are listed but not entered, so a link loop cannot recurse forever.
void ListSubfolders(const QString &folder, QStringList &list, bool recurse);
// Appends folder/name for every file, walking the same way.
void ListFiles(const QString &folder, QStringList &list, bool recurse);

// The extension (shorter than 7 characters) of the file a URL names, or empty;
// *displayName gets the name shown for it (query kept, fragment dropped).
QString UrlFileNameAndExtension(const QString &url, QString *displayName = nullptr);
