// Fills a data set, writes it to a buffer and a file, reads both back and catches the library's
// error record by type. Exits non-zero on the first mismatch.
#include <tessolin/tessolin.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Checks only add to this count, so a failed one does not end the run, and main turns the total
// into the exit status.
int failures = 0;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "client check failed: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // With no argument the files go to the current directory; a folder given as argument has to
    // exist already.
    const std::string folder = argc > 1 ? argv[1] : ".";
    const std::string path = folder + "/client.kvt";

    CTessolin set;
    set.SetChannelNumber(1);
    set.SetSensorName("Client sensor");
    set.SetCalDate(static_cast<MEAS_T>(0), "2026-12-12");
    // Two frequencies and no levels: level index 0 stays usable with a level count of 0, as the
    // two SetAbsoCFMagn calls below show.
    set.SetAbsoReflCalPointNumber(2, 0);
    set.SetAbsoReflFreq(0, 1e9f);
    set.SetAbsoReflFreq(1, 2e9f);
    set.SetAbsoCFMagn(0, 0, 0, tessolin::ConvertToFixedPoint(1.0, false));
    set.SetAbsoCFMagn(1, 0, 0, tessolin::ConvertToFixedPoint(0.5, false));
    set.SetSParaCalPointNumber(1);
    set.SetSParaFreq(0, 1e9f);

    // Buffer round trip through both forms.
    std::vector<char> buffer(4096);
    // The result is the number of bytes written, so ParseBuffer below gets that length and not the
    // 4096 bytes of capacity.
    const std::uint32_t length = set.WriteBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    const std::vector<std::uint8_t> block = set.WriteBuffer();
    Check(block.size() == length, "buffer forms agree");
    CTessolin fromBuffer;
    fromBuffer.ParseBuffer(buffer.data(), length);
    Check(fromBuffer.GetSensorName() == "Client sensor", "name from buffer");
    Check(fromBuffer.Visualize() == set.Visualize(), "dump from buffer");

    // File round trip.
    tessolin::StoreKVTToFile(set, path.c_str());
    CTessolin fromFile;
    tessolin::LoadKVTFromFile(fromFile, path.c_str());
    Check(fromFile.GetCalDate(static_cast<MEAS_T>(0)) == "2026-12-12", "date from file");
    // 1.5e9 lies halfway between the two frequencies, so the factors 1.0 and 0.5 give 0.75. All
    // three are exact in binary, which allows a comparison with ==.
    Check(tessolin::KVTGetAbsoCFMagnInterp(fromFile, 1.5e9f, 0, 0) == tessolin::ConvertToFixedPoint(0.75, false),
          "interpolation");

    // A file error carries its path.
    const std::string missing = folder + "/missing.kvt";
    bool caught = false;
    try {
        tessolin::LoadKVTFromFile(fromFile, missing.c_str());
    } catch (const QPXZXXCALCDLL_ERROR_T& e) {
        caught = true;
        Check(e.type == ERR_FILE_READ, "file error type");
        // The check for a value comes first, so an error without text fails the check and is not
        // dereferenced.
        Check(e.text.has_value() && *e.text == missing, "file error path");
    }
    Check(caught, "file error caught by type");

    // Any other error carries none.
    caught = false;
    try {
        // The set has two frequencies, so only indexes 0 and 1 are valid.
        set.GetAbsoReflFreq(5);
    } catch (const QPXZXXCALCDLL_ERROR_T& e) {
        caught = true;
        Check(e.type == ERR_INDEX_RANGE, "index error type");
        Check(!e.text.has_value(), "index error without path");
    }
    Check(caught, "index error caught by type");

    if (failures == 0)
        std::printf("client ok\n");
    return failures == 0 ? 0 : 1;
}
