#include "PrylNetwork/HTTPHeadReader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using prylnetwork::HTTPHeadReader;

namespace {

struct HeadReaderCase {
    const char* name;
    std::vector<std::string> lines;
    HTTPHeadReader::Step last;
    int status;
    std::vector<std::pair<std::string, std::string>> fields;
};

void PrintTo(const HeadReaderCase& value, std::ostream* out)
{
    *out << value.name;
}

class HeadReading : public ::testing::TestWithParam<HeadReaderCase> { };

TEST_P(HeadReading, GivesTheFinalHeadOrRefuses)
{
    HTTPHeadReader reader;
    HTTPHeadReader::Step step = HTTPHeadReader::Step::reading;
    for (const auto& line : GetParam().lines)
        step = reader.read(line);
    ASSERT_EQ(step, GetParam().last);
    if (step == HTTPHeadReader::Step::complete)
        EXPECT_EQ(reader.head(), prylnetwork::HTTPHead(GetParam().status, GetParam().fields));
}

const std::string filler = "X-Filler: " + std::string(1000, 'f') + "\r\n";

INSTANTIATE_TEST_SUITE_P(Heads, HeadReading,
    ::testing::Values(
        HeadReaderCase { "interimHeadsSkipped",
            { "HTTP/1.1 103 Early Hints\r\n", "Link: </a>\r\n", "\r\n", "HTTP/1.1 100 Continue\r\n", "\r\n",
                "HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "\r\n" },
            HTTPHeadReader::Step::complete, 200, { { "content-type", "text/plain" } } },
        HeadReaderCase { "laterDuplicateWins",
            { "HTTP/2 404 \r\n", "x-order: first\r\n", "X-Order:  second \r\n", "\r\n" },
            HTTPHeadReader::Step::complete, 404, { { "x-order", "second" } } },
        HeadReaderCase { "foldedValueJoined",
            { "HTTP/1.1 200 OK\r\n", "X-Long: one\r\n", "\ttwo\r\n", "\r\n" }, HTTPHeadReader::Step::complete,
            200, { { "x-long", "one two" } } },
        HeadReaderCase { "trailersIgnored", { "HTTP/1.1 200 OK\r\n", "\r\n", "X-Trailer: late\r\n" },
            HTTPHeadReader::Step::complete, 200, {} },
        HeadReaderCase { "notAStatusLine", { "SSH-2.0-OpenSSH\r\n" }, HTTPHeadReader::Step::refused, 0, {} },
        HeadReaderCase { "differentLengthsRefused",
            { "HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "content-length: 2\r\n" },
            HTTPHeadReader::Step::refused, 0, {} },
        HeadReaderCase { "differentLengthsInOneFieldRefused",
            { "HTTP/1.1 200 OK\r\n", "Content-Length: 2, 5\r\n" }, HTTPHeadReader::Step::refused, 0, {} },
        HeadReaderCase { "identicalLengthsKept",
            { "HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n", "CONTENT-LENGTH:2, 2 \r\n", "\r\n" },
            HTTPHeadReader::Step::complete, 200, { { "content-length", "2, 2" } } },
        // Each head is framed on its own: an interim head's length binds nothing after it.
        HeadReaderCase { "interimLengthForgotten",
            { "HTTP/1.1 103 Early Hints\r\n", "Content-Length: 0\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
                "Content-Length: 2\r\n", "\r\n" },
            HTTPHeadReader::Step::complete, 200, { { "content-length", "2" } } },
        HeadReaderCase { "headPastTheLimit",
            [] {
                std::vector<std::string> lines { "HTTP/1.1 200 OK\r\n" };
                lines.insert(lines.end(), 66, filler);
                return lines;
            }(),
            HTTPHeadReader::Step::refused, 0, {} },
        // The limit holds for each head: interim heads before a final one do not add up.
        HeadReaderCase { "eachHeadHasItsOwnLimit",
            [] {
                std::vector<std::string> lines { "HTTP/1.1 103 Early Hints\r\n" };
                lines.insert(lines.end(), 60, filler);
                lines.insert(lines.end(), { "\r\n", "HTTP/1.1 200 OK\r\n" });
                lines.insert(lines.end(), 60, filler);
                lines.push_back("\r\n");
                return lines;
            }(),
            HTTPHeadReader::Step::complete, 200, { { "x-filler", std::string(1000, 'f') } } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
