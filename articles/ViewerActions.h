#pragma once
// The remaining single commands of the viewer without the window: Save As
// of the viewed article, kill this poster, and the texts of Print.
#include <cstdint>
#include <string>
#include <string_view>

class TArticle;
class TCappedText;
class TPlonker;

// The name Save As writes: ".txt" added to a name without extension.
std::string SaveAsFileName(std::string_view Name);
// Appends the raw article (without the parser's NUL) to Path, creating it
// (mode 0644) when new; a symbolic link is not followed. False with the
// reason in Error.
bool AppendRawText(const TCappedText& Raw, const std::string& Path, std::string& Error);

class TMime;
// Saves part Index of the viewer's parser to Path (the user chose it; an
// existing file is replaced, a link is not followed); the part then names
// the saved file. False with the reason in Error.
bool SaveAttachment(TMime& Mime, int32_t Index, const std::string& Path, std::string& Error);

// The title of the kill question: "Kill " + name + ":" + address.
std::string KillPosterTitle(const TArticle& Article);
// The expiry day of a kill entry: 0 for never, else Today + Days.
int32_t KillExpiryDay(int32_t Days, int32_t Today);
// Adds the author to the kill list; the gauge text of the result
// ("Poster added to plonk file." or "Poster already plonked.").
std::string KillPoster(TPlonker& Plonker, const TArticle& Article, int32_t Days, int32_t Today);

// The question before printing.
std::string PrintQuestion(std::string_view Subject);
