/*
 * Carries out the viewer's file, kill and print commands as free functions that need no window.
 * The two writers catch Exception and pass its message back in Error, so callers test the returned
 * bool. KillPoster hands the day from KillExpiryDay to the kill list and turns the index it gets
 * back into a text.
 */
#include "articles/ViewerActions.h"

#include "articles/ArticleView.h"
#include "model/Article.h"
#include "net/Mime.h"
#include "scoring/Plonker.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::string SaveAsFileName(std::string_view Name)
{
    size_t slash = Name.rfind('/');
    std::string_view base = Name.substr(slash == std::string_view::npos ? 0 : slash + 1);
    // Searches the last path component only: "news.d/post" gains ".txt", and so does ".profile",
    // whose only dot at 0 marks no extension.
    size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string(Name) + ".txt";
    return std::string(Name);
}

bool AppendRawText(const TCappedText& Raw, const std::string& Path, std::string& Error)
{
    int fd = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        Error = "Cannot open " + Path + ": " + std::strerror(errno);
        return false;
    }
    try {
        TFileStream out(fd, Path);
        Raw.CopyTo(out, true);
    } catch (const Exception& e) {
        Error = e.Message();
        return false;
    }
    return true;
}

bool SaveAttachment(TMime& Mime, int32_t Index, const std::string& Path, std::string& Error)
{
    if (Index < 0 || size_t(Index) >= Mime.Parts.size()) {
        Error = "No such attachment.";
        return false;
    }
    TMimePart& part = Mime.Parts[size_t(Index)];
    try {
        TPartFile out(Path, false);
        if (part.Stream)
            out.WriteBuffer(part.Stream->Bytes());
        out.Close();
    } catch (const Exception& e) {
        Error = e.Message();
        return false;
    }
    // Reached only after Close succeeded, so a failed save leaves the part its old name.
    part.Name = Path;
    return true;
}

std::string KillPosterTitle(const TArticle& Article)
{
    return "Kill " + std::string(Article.FromName()) + ":" + std::string(Article.FromAddress());
}

int32_t KillExpiryDay(int32_t Days, int32_t Today)
{
    // With Today 20000, 30 days give 20030; zero or negative days give 0.
    return Days <= 0 ? 0 : Today + Days;
}

std::string KillPoster(TPlonker& Plonker, const TArticle& Article, int32_t Days, int32_t Today)
{
    int32_t at = Plonker.Add(Article.FromName(), Article.FromAddress(), KillExpiryDay(Days, Today), false);
    return at < 0 ? "Poster already plonked." : "Poster added to plonk file.";
}

std::string PrintQuestion(std::string_view Subject)
{
    return "Ready to print " + std::string(Subject) + " ?";
}
