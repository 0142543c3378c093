// Long random runs of the list's operations (append, rename, delete, lookup, read) with random
// byte strings, checked against the plain model after every step. A failing run is shrunk to
// the shortest sequence of its steps that still fails, and printed with its seed.

#include "store/list_store.h"

#include "list_model.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace hopolo {
namespace {

using test::ListModel;
using test::Shown;
using test::TempFolder;

// Each test run uses the seeds from firstSeed up to firstSeed + Runs - 1, and each seed makes
// StepsPerRun steps.
constexpr int Runs = 20;
constexpr size_t StepsPerRun = 200;

// A text as a message shows it: long ones cut short.
std::string Quoted(const std::string& text)
{
    // Texts of up to 40 bytes are shown whole. A 100-byte text shows its first 40 bytes, then
    // "...", then "(100 bytes)".
    if (text.size() <= 40)
        return "\"" + Shown(text) + "\"";
    return "\"" + Shown(text.substr(0, 40)) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

// Append uses first and second as name and link, and Rename uses them as old and new name. Delete
// and Lookup use only entry, and Read uses none of these fields.
struct Step {
    enum class Kind { Append, Rename, Delete, Lookup, Read } kind;
    std::string first;
    std::string second;
    EntryRef entry; // of a delete or a lookup

    std::string Describe() const
    {
        switch (kind) {
        case Kind::Append: return "append " + Quoted(first) + " " + Quoted(second);
        case Kind::Rename: return "rename " + Quoted(first) + " to " + Quoted(second);
        case Kind::Delete: return "delete " + Chosen();
        case Kind::Lookup: return "look up " + Chosen();
        case Kind::Read: return "read the names";
        }
        return {};
    }

    std::string Chosen() const
    {
        // occurrence counts from zero but is printed from one, so occurrence 0 reads "1. of them".
        return Quoted(entry.name) + " " + Quoted(entry.link) + " (" + std::to_string(entry.occurrence + 1) + ". of them)";
    }
};

// Now and then a long text: lines of every length go through the same code.
std::string SomeText(std::mt19937_64& random)
{
    // About one call in 20 gives a long text of up to 4999 random bytes, with every '\r' turned
    // into 'x'. The other calls use RandomText.
    if (random() % 20 != 0)
        return test::RandomText(random);
    std::string text;
    for (size_t n = random() % 5000; n > 0; --n) {
        const char c = char(random() % 256);
        text += c == '\r' ? 'x' : c;
    }
    return text;
}

// The model is changed while the steps are made, so renames, deletes and lookups can pick names
// and entries that the list holds at that point. The same seed always gives the same steps. The
// model starts as Disagreement's does, with one entry of DefaultName and MakerLink.
std::vector<Step> MakeSteps(std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    ListModel model{{DefaultName}, {MakerLink}};
    auto someName = [&] {
        // Three times in four this gives a name already in the model. It gives a fresh text when
        // the model has no names.
        if (model.names.empty() || random() % 4 == 0)
            return SomeText(random);
        return model.names[random() % model.names.size()];
    };
    std::vector<Step> steps;
    while (steps.size() < StepsPerRun) {
        // random() % 5 picks one of the five kinds in the enum's order. The whole step is then
        // reassigned for the kinds that need texts.
        Step step{Step::Kind(random() % 5), {}, {}, {}};
        switch (step.kind) {
        case Step::Kind::Append:
            step = {step.kind, SomeText(random), SomeText(random), {}};
            model.Append(step.first, step.second);
            break;
        case Step::Kind::Rename:
            step = {step.kind, someName(), SomeText(random), {}};
            model.Rename(step.first, step.second);
            break;
        case Step::Kind::Delete:
            step.entry = model.SomeEntry(random, SomeText);
            model.Delete(step.entry);
            break;
        // A lookup only picks an entry; the model stays as it is.
        case Step::Kind::Lookup: step.entry = model.SomeEntry(random, SomeText); break;
        case Step::Kind::Read: break;
        }
        steps.push_back(step);
    }
    return steps;
}

// Runs steps on a fresh list; gives the first disagreement with the model, if any.
std::optional<std::string> Disagreement(const std::vector<Step>& steps)
{
    // Each call starts in a new temporary folder, so Shrunk can rerun any shorter sequence from
    // the same empty start.
    TempFolder dir;
    ListStore store(dir.path());
    store.RecoverListFiles();
    store.CheckListFiles();
    ListModel model{{DefaultName}, {MakerLink}};
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const std::string at = "step " + std::to_string(i + 1) + " (" + step.Describe() + "): ";
        try {
            switch (step.kind) {
            case Step::Kind::Append:
                store.AppendEntry(step.first, step.second);
                model.Append(step.first, step.second);
                break;
            case Step::Kind::Rename:
                store.RenameEntry(step.first, step.second);
                model.Rename(step.first, step.second);
                break;
            case Step::Kind::Delete:
                store.DeleteEntry(step.entry);
                model.Delete(step.entry);
                break;
            case Step::Kind::Lookup: {
                const std::string link = model.FindLink(step.entry);
                // The returned link and CurrentLink must both match the model. EntryFound must
                // agree with whether the model still holds that entry.
                if (store.FindLink(step.entry) != link || store.CurrentLink() != link)
                    return at + "gave " + Quoted(store.CurrentLink()) + ", not " + Quoted(link);
                if (store.EntryFound() != model.IndexOf(step.entry).has_value())
                    return at + (store.EntryFound() ? "found an entry the list no longer holds" : "missed the entry");
                break;
            }
            case Step::Kind::Read:
                if (store.ReadNames().ToStrings() != model.names)
                    return at + "the names differ from the model's";
                break;
            }
        } catch (const std::exception& error) {
            // Any exception from the store ends the run as a disagreement at this step, with the
            // error's text.
            return at + error.what();
        }
        // After every step the files on disk must hold exactly the model's bytes. Any file other
        // than the names, links and TempFile counts as left behind.
        if (dir.Read(NamesFile) != model.NamesBytes())
            return at + "the names file holds " + Quoted(dir.Read(NamesFile)) + ", not " + Quoted(model.NamesBytes());
        if (dir.Read(LinksFile) != model.LinksBytes())
            return at + "the links file holds " + Quoted(dir.Read(LinksFile)) + ", not " + Quoted(model.LinksBytes());
        for (const auto& [name, bytes] : dir.Snapshot())
            if (name != NamesFile && name != LinksFile && name != TempFile)
                return at + "left " + name + " behind";
    }
    return std::nullopt;
}

// The shortest sequence found by dropping steps one at a time while it still fails.
std::vector<Step> Shrunk(std::vector<Step> steps)
{
    // Passes repeat until a whole pass drops nothing. Each pass goes from the last step to the
    // first, so erasing step i shifts no step still to be tried. Each try reruns Disagreement from
    // scratch, so a 200-step run can cost 200 runs per pass.
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (size_t i = steps.size(); i-- > 0;) {
            std::vector<Step> fewer = steps;
            fewer.erase(fewer.begin() + std::ptrdiff_t(i));
            if (Disagreement(fewer)) {
                steps = std::move(fewer);
                dropped = true;
            }
        }
    }
    return steps;
}

TEST(ListModelRuns, EveryStepLeavesTheFilesAsTheModelSays)
{
    const char* given = std::getenv("HOPOLO_MODEL_SEED");
    // Without HOPOLO_MODEL_SEED the runs start at seed 1. std::stoull throws if the value is not a
    // number.
    const std::uint64_t firstSeed = given ? std::stoull(given) : 1;
    size_t stepsRun = 0;
    for (std::uint64_t seed = firstSeed; seed < firstSeed + Runs; ++seed) {
        const std::vector<Step> steps = MakeSteps(seed);
        // Only the first failing seed is shrunk and reported. The loop then stops, so later seeds
        // do not run and the failing run's steps are not counted.
        if (const std::optional<std::string> failure = Disagreement(steps)) {
            const std::vector<Step> shortest = Shrunk(steps);
            std::string listed;
            for (const Step& step : shortest)
                listed += "\n  " + step.Describe();
            ADD_FAILURE() << "seed " << seed << " (HOPOLO_MODEL_SEED=" << seed << " runs it first): " << *failure
                          << "\nshortest failing sequence, " << shortest.size() << " steps:" << listed
                          << "\nwhich fails at " << Disagreement(shortest).value_or("?");
            break;
        }
        stepsRun += steps.size();
    }
    // This prints the steps of the runs that passed, alongside the full count of seeded runs.
    std::cout << "model steps run: " << stepsRun << " in " << Runs << " seeded runs from seed " << firstSeed << "\n";
}

} // namespace
} // namespace hopolo
