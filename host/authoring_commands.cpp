// Script commands for the authoring side of a plug-in: editing actions in their property dialogs,
// the about box, and the steps an author takes in those dialogs, with real input.
#include <charconv>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "desktop/text.hpp"
#include "host/host.hpp"
#include "host/script.hpp"

namespace vz::host {

using namespace desktop;

namespace {

// Parameters from the given argument on: quoted texts, or null for a null slot.
std::vector<std::optional<std::string>> Params(const Args& a, std::size_t from) {
    // Reads from the given index to the end, so an index at or past the end gives an empty list.
    // Errors number the parameters from that index, not from the start of the command: in edit 12
    // "a" b, with from = 1, the bare word b is at i = 2 and is reported as parameter 2.
    std::vector<std::optional<std::string>> params;
    for (std::size_t i = from; i < a.size(); ++i) {
        if (a.IsWord(i, "null"))
            params.emplace_back(std::nullopt);
        else if (a.at(i).kind == Token::Text)
            params.emplace_back(a.at(i).text);
        else
            throw core::Error(a.name() + ": parameter " + std::to_string(i - from + 1) +
                              " is neither a quoted text nor null");
    }
    return params;
}

// Runs a call that may open a dialog with the steps given so far, and remembers what happened.
void RunDialogCall(Script& s, const std::function<void()>& call) {
    // This state lives in the host and outlasts the command, which is how the later expect
    // commands learn what this run did.
    AuthoringState& state = s.host().authoring();
    // The queue is emptied before the call, so steps belong to one run even when that run fails;
    // the next edit or about starts with none left over.
    const std::vector<DialogStep> steps = std::move(state.steps);
    state.steps.clear();
    // Earlier results are wiped before the call. If RunWithDialog throws, ran stays false and
    // lastEdit stays empty, so the expect commands report that nothing has run instead of judging
    // an older run. An about box clears lastEdit too, so expect-edit has to come before it.
    state.ran = false;
    state.lastEdit.reset();
    s.host().ForgetPick();
    DialogRun run = RunWithDialog(call, steps);
    // Recorded before the problems are looked at, so expect-dialog can still be answered for a run
    // that ends in the throw below.
    state.ran = true;
    state.shown = run.shown;
    if (run.shown) s.out() << "  dialog " << Quoted(run.caption) << "\n";
    if (!run.ok()) {
        // All problems go into one error, joined in order. With problems "a" and "b" and
        // unrecorded = 3 the text is "a, and b, and 3 more problem(s)".
        std::string reason;
        for (const std::string& p : run.problems) reason += (reason.empty() ? "" : ", and ") + p;
        if (run.unrecorded) reason += (reason.empty() ? "" : ", and ") + std::to_string(run.unrecorded) + " more problem(s)";
        throw core::Error(reason);
    }
}

// Only queues a step; no input is sent here. RunDialogCall hands the whole queue over, in the
// order the commands were given, when edit or about runs.
void AddStep(Script& s, const Args& a) {
    if (a.size() < 1) a.Fail();
    // Field 0 and an empty text remain in place for the kinds that take no such argument, such as
    // close and expect-modal.
    DialogStep step{DialogStep::Press, 0, {}};
    const std::string& kind = a.Get(0, Token::Word);
    if (kind == "type" || kind == "expect-field") {
        a.Expect(3);
        step.kind = kind == "type" ? DialogStep::Type : DialogStep::ExpectField;
        step.field = a.Integer(1, 1, 100);
        step.text = a.Get(2, Token::Text);
    } else if (kind == "press" || kind == "expect-caption" || kind == "expect-label" || kind == "shot") {
        a.Expect(2);
        step.kind = kind == "press"            ? DialogStep::Press
                    : kind == "expect-caption" ? DialogStep::ExpectCaption
                    : kind == "expect-label"   ? DialogStep::ExpectLabel
                                               : DialogStep::Shot;
        step.text = a.Get(1, Token::Text);
    } else if (kind == "keys") {
        a.Expect(2);
        step.kind = DialogStep::Keys;
        // Key names are a bare word here, while the text step below takes a quoted text.
        step.text = a.Get(1, Token::Word);
    } else if (kind == "text") {
        a.Expect(2);
        step.kind = DialogStep::Text;
        step.text = a.Get(1, Token::Text);
    } else if (kind == "close" || kind == "expect-modal") {
        a.Expect(1);
        step.kind = kind == "close" ? DialogStep::Close : DialogStep::ExpectModal;
    } else if (kind == "wait") {
        a.Expect(2);
        step.kind = DialogStep::Wait;
        // A wait has no field to address, so the field member carries its milliseconds instead.
        step.field = a.Integer(1, 0, 60000);
    } else {
        a.Fail();
    }
    s.host().authoring().steps.push_back(std::move(step));
}

void Edit(Script& s, const Args& a) {
    if (a.size() < 1) a.Fail();
    const std::string& what = a.Get(0, Token::Word);
    std::int32_t id = 0;
    // The word counts as an id only when all of it is a number that fits 32 bits. "12" gives 12;
    // "12a" stops at the a, and "99999999999" is out of range, so both are looked up as action
    // names. A numeric id is passed on without a catalogue lookup.
    auto [end, ec] = std::from_chars(what.data(), what.data() + what.size(), id);
    if (ec != std::errc() || end != what.data() + what.size()) {
        const CatalogueRow* row = s.host().FindCatalogue(what);
        if (!row) throw core::Error("edit: the plug-in registered no action " + Quoted(what));
        id = row->id;
    }
    // Parsed before RunDialogCall, so a bad parameter, like an unknown action name above, throws
    // while the queued steps are still untouched.
    const auto params = Params(a, 1);
    // Filled in by the lambda during the call and stored only once RunDialogCall has returned. An
    // edit whose dialog steps had problems therefore leaves lastEdit empty, even if EditAction
    // itself returned.
    EditOutcome outcome;
    RunDialogCall(s, [&] { outcome = s.host().EditAction(id, params); });
    s.host().authoring().lastEdit = std::move(outcome);
}

// Checks the returned result, then the blocks, then the texts, and throws at the first mismatch.
void ExpectEdit(Script& s, const Args& a) {
    const AuthoringState& state = s.host().authoring();
    if (!state.lastEdit) throw core::Error("expect-edit: no edit has run since the last dialog command");
    const EditOutcome& outcome = *state.lastEdit;
    if (a.size() < 1 || !(a.IsWord(0, "true") || a.IsWord(0, "false"))) a.Fail();
    const bool result = a.IsWord(0, "true");
    if (outcome.result != result)
        throw core::Error(std::string("the edit returned ") + (outcome.result ? "true" : "false"));
    std::size_t from = 1;
    // The block word is optional. Without it the parameters start at index 1 and blocks go
    // unchecked; with it they start at index 2.
    if (a.IsWord(1, "replaced") || a.IsWord(1, "kept")) {
        const bool replaced = a.IsWord(1, "replaced");
        // Every parameter must agree with the word. For replaced with flags {true, false}, i = 1
        // differs and the error says parameter 2 kept its block. An edit without parameters passes
        // either way.
        for (std::size_t i = 0; i < outcome.replaced.size(); ++i)
            if (outcome.replaced[i] != replaced)
                throw core::Error("parameter " + std::to_string(i + 1) + (replaced ? " kept its block" : " has a new block"));
        from = 2;
    }
    const auto want = Params(a, from);
    // No texts given means the texts are not compared, whatever the edit holds. Once one is given,
    // the full list must be, since the counts have to match.
    if (want.empty()) return;
    if (want.size() != outcome.params.size())
        throw core::Error("the edit had " + std::to_string(outcome.params.size()) + " parameter(s), expected " +
                          std::to_string(want.size()));
    // A null slot and an empty text are different values here: null against "" is a mismatch.
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] != outcome.params[i])
            throw core::Error("parameter " + std::to_string(i + 1) + " is " + Shown(outcome.params[i], "null", 60) +
                              ", expected " + Shown(want[i], "null", 60));
}

} // namespace

// The commands work together through the host's state, so their order in a script matters: dialog
// steps first, then the edit or about that uses them, then the expect commands that read its
// outcome.
void AddAuthoringCommands(Script::CommandTable& commands) {
    commands.emplace(
        "dialog",
        Script::Command{
            "type <field> \"text\" | text \"text\" | press \"caption or hint\" | keys <keys> | close | "
            "expect-caption \"text\" | expect-field <field> \"text\" | expect-label \"text\" | expect-modal | "
            "shot \"file.png\" | wait <ms>",
            "a step an author takes in the next dialog, with real input: type replaces a field's text (fields count "
            "from 1 in tab order), text types at the focus, keys presses keys such as enter, escape, tab, shift+tab, "
            "alt+r; expect-modal: the dialog is owned by the host's window, which takes no input meanwhile. The "
            "steps run when edit or about opens the dialog",
            AddStep});
    commands.emplace("edit", Script::Command{"<Action> | <id> [\"param\" | null] ...",
                                             "edit an action in the plug-in's property dialog (nbEditAction), "
                                             "taking the dialog steps given before",
                                             Edit});
    commands.emplace("about", Script::Command{"", "show the plug-in's about box (nbAbout), taking the dialog steps given before",
                                              [](Script& s, const Args& a) {
                                                  a.Expect(0);
                                                  // Set by the lambda. Problems with the dialog steps
                                                  // are thrown from RunDialogCall first, so the
                                                  // missing export is reported only when the run had
                                                  // none.
                                                  bool exported = true;
                                                  RunDialogCall(s, [&] { exported = s.host().About(); });
                                                  if (!exported) throw core::Error("the plug-in does not export nbAbout");
                                              }});
    commands.emplace("expect-edit",
                     Script::Command{"true | false [replaced | kept] [\"param\" | null] ...",
                                     "fail unless the last edit returned that, with every parameter in a new block "
                                     "(replaced) or in the block it was handed (kept), and holding the texts given",
                                     ExpectEdit});
    commands.emplace("expect-dialog",
                     Script::Command{"shown | none", "fail unless the last edit or about box showed a dialog (or none)",
                                     [](Script& s, const Args& a) {
                                         a.Expect(1);
                                         if (!a.IsWord(0, "shown") && !a.IsWord(0, "none")) a.Fail();
                                         const AuthoringState& state = s.host().authoring();
                                         // Without this check, none could pass merely because
                                         // nothing had been run.
                                         if (!state.ran) throw core::Error("expect-dialog: no edit or about box has run");
                                         if (state.shown != a.IsWord(0, "shown"))
                                             throw core::Error(state.shown ? "a dialog was shown" : "no dialog was shown");
                                     }});
    commands.emplace("expect-pick",
                     Script::Command{"\"text\" | none", "fail unless the last object pick (interface access 8) was "
                                                         "offered that text (none: unless there was no pick since the last edit)",
                                     [](Script& s, const Args& a) {
                                         a.Expect(1);
                                         const std::optional<std::string>& offered = s.host().lastPickOffered();
                                         // Stays empty for none, which equals the host's record
                                         // only when no pick was offered. An offered empty text
                                         // still counts as a pick and does not match none.
                                         std::optional<std::string> want;
                                         if (!a.IsWord(0, "none")) want = a.Get(0, Token::Text);
                                         if (offered != want)
                                             throw core::Error(offered ? "the pick was offered " + Shown(offered, "null", 60)
                                                                       : std::string("there was no pick"));
                                     }});
    commands.emplace("interface-access",
                     Script::Command{"on | off",
                                     "hand the plug-in the host's interface access again (on), or none (off: a host "
                                     "without it, whose object picker does nothing)",
                                     [](Script& s, const Args& a) {
                                         a.Expect(1);
                                         if (!a.IsWord(0, "on") && !a.IsWord(0, "off")) a.Fail();
                                         // Off makes the call as well, passing false, so both
                                         // words need the export and fail the same way without it.
                                         if (!s.host().RegisterInterfaceAccess(a.IsWord(0, "on")))
                                             throw core::Error("the plug-in does not export nbRegisterInterfaceAccess");
                                     }});
}

} // namespace vz::host
