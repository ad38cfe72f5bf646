/*
 * Interprets a page's content streams one operator at a time and collects text runs, counts and
 * losses in one result. extractPageText checks its arguments and builds an Interpreter for one
 * call; run takes the streams in order, and runOperation counts an operation, shows it to the
 * visitor and passes it to execute. Graphics, text and marked-content state carries over from one
 * stream to the next. Text operators look up a decoder through fontSlot, move the text matrix and
 * end in emitRun. Do enters runForm, which swaps in a new frame, runs the form through the same
 * path and puts the caller's state back.
 */
#include "pdf/page_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "pdf/content_ops.h"
#include "pdf/font_cache.h"
#include "pdf/pdf_errors.h"
#include "pdf/syntax.h"
#include "pdf/text_runs.h"

namespace qor::pdf {

namespace {

constexpr std::size_t kMessageCut = 160;  // characters of an error message kept in a loss
constexpr double kSpaceKern = 0.15;       // a TJ gap wider than this (in em) reads as a space
// Decoded form content kept for reuse on one page; past it, forms are decoded
// at each use (memory on pages that draw many large forms).
constexpr std::size_t kFormCacheBytes = 64u << 20;

// A failure's message on one line, cut to kMessageCut characters.
std::string shortMessage(std::string_view message) {
    std::string out;
    std::size_t characters = 0;
    bool space = false;
    // Runs of white space collapse to one space, which is written only when another character
    // follows, so the result neither starts nor ends with one.
    for (char ch : message) {
        if (isWhite(static_cast<std::uint8_t>(ch))) {
            space = !out.empty();
            continue;
        }
        bool starts = (static_cast<unsigned char>(ch) & 0xC0) != 0x80;  // not a UTF-8 continuation byte
        // The cut is tested at the first byte of a character, so a multibyte character is kept
        // whole or left out whole. A pending space counts too: with 159 characters and a space
        // waiting, the next character would be number 161, so the loop stops.
        if (starts && characters + (space ? 1 : 0) >= kMessageCut) break;
        if (space) {
            out.push_back(' ');
            ++characters;
            space = false;
        }
        out.push_back(ch);
        characters += starts;
    }
    return out;
}

// One font of the page: its decoder (none when it would not build) and the
// resource set it came from, kept alive so that its address stays its own.
struct FontSlot {
    std::optional<FontDecoder> decoder;
    Object owner;
    // Keeps the approximated-width loss to one per font slot, however many strings the font shows.
    bool approximationReported = false;
};
using FontKey = std::tuple<Ref, const Dict*, std::string>;

// What q saves and Q brings back. The text matrices are not part of it, so q and Q leave the text
// position alone. The font pointer leads into the fonts_ map, whose nodes do not move when others
// are added, so saved copies stay valid. hScale is a fraction, 1 meaning 100 percent.
struct GraphicsState {
    Matrix ctm;
    double charSpacing = 0, wordSpacing = 0, hScale = 1;
    FontSlot* font = nullptr;
    std::string fontName;
    double fontSize = 0, leading = 0;
};

// A form ready to run: its content, resources and matrix, or why it cannot.
struct PreparedForm {
    // Empty means the form can run; runForm tests this before it uses the other fields.
    std::string failure;
    std::vector<std::uint8_t> content;
    Object resources;
    Matrix matrix;
};

// What the content being run (the page's, or a form's) starts from: the
// stack depths it may not pop below, the CTM and identifier an unmatched Q or
// EMC returns to, the pushes beyond kMaxStateStack, and its resources.
struct Floors {
    std::size_t gsFloor = 0, mcFloor = 0, gsOverflow = 0, mcOverflow = 0;
    Matrix ctmAtFloor;
    std::optional<std::int64_t> mcidAtFloor;
    Object resources;
};

// Serves one page: run moves the collected result out at the end, so an instance is not to be run
// twice. The document and the options are held by reference and must outlive it.
class Interpreter {
public:
    Interpreter(Document& document, const PageTextOptions& options)
        : document_(document), options_(options), resolve_([&document](const Object& o) { return document.resolve(o); }) {}

    PageText run(std::size_t pageIndex);

private:
    void runContent(std::span<const std::uint8_t> content);
    void runOperation(const Operation& operation);
    void execute(const Operation& operation);
    void restoreState();
    void endMarkedContent();
    void setFont(std::span<const Object> args);
    FontSlot* fontSlot(const std::string& name);
    void moveText(double tx, double ty);
    void advance(double amount);
    double width(const FontDecoder& decoder, std::string_view bytes);
    void showString(const Object& operand);
    void showArray(const Object& operand);
    void emitRun(std::string text, double x, double y, double size);
    void startOfRun(double& x, double& y, double& size) const;
    void runForm(const Object& nameOperand);
    const PreparedForm& prepareForm(const Ref& key, const Object& form, bool byReference, PreparedForm& scratch);
    Object category(const Object& resources, const char* name);
    void loss(std::string code, std::string detail) { out_.losses.push_back({std::move(code), std::move(detail)}); }
    std::string fontLabel() const { return gs_.fontName.empty() ? "no current font" : latin1ToUtf8(gs_.fontName); }

    Document& document_;
    const PageTextOptions& options_;
    Resolver resolve_;
    PageText out_;
    // Starts as an empty dictionary so that lookups and the visitor still get a dictionary when
    // the page's resources cannot be read.
    Object pageResources_ = Object::dict({});

    GraphicsState gs_;
    Matrix tm_, tlm_;
    std::vector<GraphicsState> saved_;
    std::optional<std::int64_t> mcid_;
    std::vector<std::optional<std::int64_t>> marked_;
    // The limits of the content now running. runForm replaces it on entry and restores it on exit,
    // so overflow counts of a form never mix with those of its caller.
    Floors frame_;

    // Keys of the forms being run, outermost first; its size is the nesting depth, and a key found
    // in it again means a cycle.
    std::vector<Ref> formStack_;
    // Operations run inside forms, summed over the whole page and never reset between forms.
    std::int64_t formOps_ = 0;
    bool budgetReported_ = false;
    // Counts down from zero to give forms written directly in the resources a key of their own at
    // each use: -1, then -2 and so on.
    std::int64_t freshKey_ = 0;
    // A std::map because runForm holds a reference to an entry while nested forms may add more;
    // insertion leaves existing entries where they are.
    std::map<Ref, PreparedForm> forms_;
    std::size_t formCacheBytes_ = 0;
    std::map<FontKey, FontSlot> fonts_;
};

// A resource category (Font, XObject) as a dictionary, or null.
Object Interpreter::category(const Object& resources, const char* name) {
    Object value = resolveOrNull(document_, resources.get(name));
    return value.isDict() ? value : Object();
}

PageText Interpreter::run(std::size_t pageIndex) {
    const Page& page = document_.pages.at(pageIndex);
    try {
        // Resources that fail to resolve do not stop the page: the empty dictionary stays, and
        // strings shown without a font are then reported as losses.
        pageResources_ = resolvePageResources(page.raw, resolve_);
    } catch (const std::exception&) {
    }
    frame_.resources = pageResources_;
    for (const Ref& ref : page.contents) {
        std::vector<std::uint8_t> content;
        std::vector<Operation> operations;
        try {
            Object stream = document_.resolveRef(ref);
            if (!stream.isStream()) continue;
            content = document_.decode(stream).bytes;
            // A short stream is parsed to its end before its first operation runs, so a failure
            // halfway cannot leave runs or state changes behind. For a longer one,
            // contentParseFailure gives the same assurance without keeping the operations.
            if (content.size() <= kParsedOnceBytes) {
                operations = parseContentStream(content);
            } else if (auto failure = contentParseFailure(content)) {
                throwParse("pdf/content/unparsable", *failure);
            }
        } catch (const std::exception& error) {
            // Only this stream is dropped; the next one goes on with the state reached so far.
            loss("content/undecodable", "stream " + std::to_string(ref.num) + ": " + shortMessage(error.what()));
            continue;
        }
        // Just one of these two steps has work, since operations stays empty for a long stream.
        // Both stand outside the try block, so an exception from the visitor is not mistaken for
        // an undecodable stream.
        if (content.size() > kParsedOnceBytes) runContent(content);
        for (const Operation& operation : operations) runOperation(operation);
    }
    return std::move(out_);
}

// Parses and runs in step, holding no list of operations. The caller must have checked the content
// first, as run and prepareForm do, because operations already run cannot be taken back.
void Interpreter::runContent(std::span<const std::uint8_t> content) {
    ContentParser parser(content);
    while (const Operation* operation = parser.next()) runOperation(*operation);
}

void Interpreter::runOperation(const Operation& operation) {
    ++out_.counts.operators;
    if (!formStack_.empty()) ++formOps_;
    if (options_.visit) {
        // The snapshot refers to the live CTM and resources, which the operation may change right
        // after, so a visitor must copy what it wants to keep beyond the call.
        OperationSnapshot snapshot{gs_.ctm, mcid_, frame_.resources, formStack_.size(), out_.runs.size(), out_.losses.size()};
        options_.visit->visit(operation, snapshot);
    }
    execute(operation);
}

// An operator of up to three bytes as one number, so that the interpreter
// can switch on it (keywords hold no NUL, so lengths cannot collide); 0 for longer ones.
constexpr std::uint32_t opCode(std::string_view op) {
    std::uint32_t code = 0;
    if (op.size() > 3) return 0;
    // The first byte goes lowest: "Tj" is 0x54 and 0x6A, giving 0x6A54. Being constexpr, the
    // function also supplies the case labels, and no label is 0, so longer operators reach the
    // default case.
    for (std::size_t i = 0; i < op.size(); ++i) code |= static_cast<std::uint32_t>(static_cast<unsigned char>(op[i])) << (8 * i);
    return code;
}

void Interpreter::execute(const Operation& operation) {
    std::span<const Object> args = operation.args;
    // A missing operand reads as 0, so a truncated operator still has a defined effect.
    auto arg = [&](std::size_t i) { return i < args.size() ? numberOf(args[i]) : 0.0; };
    switch (opCode(operation.op)) {
    case opCode("q"):
        if (saved_.size() >= kMaxStateStack) {
            // The state is not saved, but the q is counted so that its matching Q is absorbed by
            // restoreState instead of popping an outer state.
            ++frame_.gsOverflow;
        } else {
            saved_.push_back(gs_);
        }
        break;
    case opCode("Q"): restoreState(); break;
    case opCode("cm"): {
        Matrix m;
        // The new matrix is applied before the existing CTM, hence the order of the product. A
        // product that overflows is ignored and the old CTM stays.
        if (matrixOf(args, m) && (m * gs_.ctm).finite()) gs_.ctm = m * gs_.ctm;
        break;
    }
    case opCode("BT"): tm_ = tlm_ = Matrix{}; break;
    case opCode("Tf"): setFont(args); break;
    case opCode("TL"): gs_.leading = arg(0); break;
    case opCode("Tc"): gs_.charSpacing = arg(0); break;
    case opCode("Tw"): gs_.wordSpacing = arg(0); break;
    case opCode("Tz"): gs_.hScale = arg(0) / 100; break;
    case opCode("Td"): moveText(arg(0), arg(1)); break;
    case opCode("TD"):
        // The leading is the negated vertical move: after "0 -14 TD" it is 14, and a later T*
        // moves down by 14 again.
        gs_.leading = -arg(1);
        moveText(arg(0), arg(1));
        break;
    case opCode("T*"): moveText(0, -gs_.leading); break;
    case opCode("Tm"): {
        Matrix m;
        // Replaces both matrices instead of adding to them, so Tm positions are independent of
        // earlier moves in the text object.
        if (matrixOf(args, m)) tm_ = tlm_ = m;
        break;
    }
    case opCode("Tj"):
        if (!args.empty()) showString(args[0]);
        break;
    case opCode("'"):
        // The line move happens even when the string operand is missing.
        moveText(0, -gs_.leading);
        if (!args.empty()) showString(args[0]);
        break;
    case opCode("\""):
        // The operands come as word spacing, character spacing, string, and both spacings are set
        // before the string is shown so that its width includes them.
        gs_.wordSpacing = arg(0);
        gs_.charSpacing = arg(1);
        moveText(0, -gs_.leading);
        if (args.size() > 2) showString(args[2]);
        break;
    case opCode("TJ"):
        if (!args.empty()) showArray(args[0]);
        break;
    case opCode("Do"):
        if (!args.empty()) runForm(args[0]);
        break;
    case opCode("BMC"):
    case opCode("BDC"):
        if (marked_.size() >= kMaxStateStack) {
            ++frame_.mcOverflow;
            break;
        }
        // The identifier in force is pushed, not the new one, so EMC can put it back. A section
        // that brings no integer MCID in an inline dictionary keeps the enclosing identifier for
        // its text.
        marked_.push_back(mcid_);
        if (operation.op == "BDC" && args.size() >= 2 && args[1].isDict() && args[1].get("MCID").isInt()) {
            mcid_ = args[1].get("MCID").asInt();
        }
        break;
    case opCode("EMC"): endMarkedContent(); break;
    default: break;
    }
}

void Interpreter::restoreState() {
    // Counted pushes are the deepest ones, so they are undone before real entries are popped.
    if (frame_.gsOverflow > 0) {
        --frame_.gsOverflow;
    } else if (saved_.size() > frame_.gsFloor) {
        gs_ = std::move(saved_.back());
        saved_.pop_back();
    } else {
        // A Q with nothing of this content left to pop resets the CTM alone; font, spacing and
        // leading stay as they are.
        gs_.ctm = frame_.ctmAtFloor;
    }
}

void Interpreter::endMarkedContent() {
    // Same order as in restoreState: counted sections first, then stored ones, then the identifier
    // the content started with.
    if (frame_.mcOverflow > 0) {
        --frame_.mcOverflow;
    } else if (marked_.size() > frame_.mcFloor) {
        mcid_ = marked_.back();
        marked_.pop_back();
    } else {
        mcid_ = frame_.mcidAtFloor;
    }
}

// ---------------------------------------------------------------- fonts

void Interpreter::setFont(std::span<const Object> args) {
    gs_.fontSize = 0;
    gs_.fontName.clear();
    // Operands are recognised by type, not position, and the last of each kind wins. Without a
    // name the font becomes null, and strings shown after it count as undecodable.
    for (const Object& operand : args) {
        if (operand.isNumber()) gs_.fontSize = operand.asNumber();
        if (operand.isName()) gs_.fontName = operand.asName();
    }
    // The name is looked up now, in the resources of the content running. A form that sets no font
    // therefore goes on with its caller's.
    gs_.font = gs_.fontName.empty() ? nullptr : fontSlot(gs_.fontName);
}

FontSlot* Interpreter::fontSlot(const std::string& name) {
    Object fonts = category(frame_.resources, "Font");
    if (fonts.isNull()) return nullptr;
    const Object& entry = fonts.get(name);
    if (entry.isNull()) return nullptr;
    // A font given by reference is keyed by that reference alone, so different names and resource
    // sets share one slot. A direct font has no number and is told apart by its dictionary's
    // address and its name.
    FontKey key = entry.isRef() ? FontKey{entry.asRef(), nullptr, {}} : FontKey{Ref{}, fonts.dictOf(), name};
    // The slot stays even when no decoder could be built, so a broken font is tried once for the
    // page and not at each Tf.
    auto [slot, added] = fonts_.try_emplace(std::move(key));
    if (added) {
        slot->second.owner = fonts;
        slot->second.decoder = options_.fonts ? options_.fonts->decoderOf(entry, resolve_) : tryBuildDecoder(entry, resolve_);
    }
    return &slot->second;
}

// ---------------------------------------------------------------- text

void Interpreter::moveText(double tx, double ty) {
    // Moves from the start of the current line, not from where the last string ended, and makes
    // the result the new line start.
    Matrix line = Matrix::translation(tx, ty) * tlm_;
    if (line.finite()) tm_ = tlm_ = line;
}

// Moves along the line only: tlm_ stays, so the next line move still counts from the line's start.
void Interpreter::advance(double amount) {
    Matrix moved = Matrix::translation(amount, 0) * tm_;
    if (moved.finite()) tm_ = moved;
}

// The advance of a shown string in text space, horizontal fonts only.
double Interpreter::width(const FontDecoder& decoder, std::string_view bytes) {
    // For a vertical font the shown codes add no movement; gaps in a TJ array are still applied by
    // showArray.
    if (decoder.vertical()) return 0;
    double sum = 0;
    bool guessed = false;
    for (const CharCode& code : decoder.split(bytes)) {
        Width width = decoder.width(code.code, code.bytes);
        guessed = guessed || width.guessed;
        // Glyph widths are in thousandths of the font size. Width 500 at size 12 with character
        // spacing 0.5 gives 6 + 0.5 = 6.5; with hScale 0.5 the returned advance is 3.25.
        sum += width.value / 1000 * gs_.fontSize + gs_.charSpacing;
        // Word spacing goes to the one-byte code 32 only, whatever character the font maps it to;
        // a two-byte code 32 gets none.
        if (code.bytes == 1 && code.code == 32) sum += gs_.wordSpacing;
    }
    if (guessed && !gs_.font->approximationReported) {
        // Relies on the callers having a current font, the one the decoder came from.
        gs_.font->approximationReported = true;
        loss("text/width-approximated", latin1ToUtf8(gs_.fontName));
    }
    return sum * gs_.hScale;
}

void Interpreter::startOfRun(double& x, double& y, double& size) const {
    Matrix t = tm_ * gs_.ctm;
    x = t.e;
    y = t.f;
    // Scales the font size by the length of the transformed vertical unit vector. Size 1 under a
    // text matrix of 12 0 0 12 and an unscaled CTM gives 12. If the result is 0, the plain font
    // size is used.
    size = gs_.fontSize * std::hypot(t.c, t.d);
    if (size == 0) size = gs_.fontSize;
}

// Call it after the text matrix has been advanced over the string: x, y and size come from
// startOfRun before the move, while xEnd is read from the matrix as it stands now.
void Interpreter::emitRun(std::string text, double x, double y, double size) {
    // Coordinates that overflowed become 0, so that runs hold finite numbers only.
    auto finite = [](double value) { return std::isfinite(value) ? value : 0.0; };
    TextRun run;
    run.x = finite(x);
    run.y = finite(y);
    run.fontSize = finite(size);
    run.xEnd = finite((tm_ * gs_.ctm).e);
    run.text = std::move(text);
    run.mcid = mcid_;
    run.bold = gs_.font && gs_.font->decoder && gs_.font->decoder->bold();
    out_.runs.push_back(std::move(run));
}

void Interpreter::showString(const Object& operand) {
    if (!operand.isString()) return;
    const std::string& bytes = operand.asString().bytes;
    // Without a decoder there are no widths either, so the text position stays and the bytes are
    // only counted.
    if (!gs_.font || !gs_.font->decoder) {
        out_.counts.undecodable += bytes.size();
        loss("text/font-unresolved", fontLabel());
        return;
    }
    double x, y, size;
    startOfRun(x, y, size);
    const FontDecoder& decoder = *gs_.font->decoder;
    ShownText shown = decodeShow(decoder, bytes);
    advance(width(decoder, bytes));
    out_.counts.decoded += shown.decoded;
    out_.counts.undecodable += shown.undecodable;
    if (shown.undecodable) loss("text/undecodable", std::to_string(shown.undecodable) + " code(s)");
    if (!shown.text.empty()) emitRun(std::move(shown.text), x, y, size);
}

void Interpreter::showArray(const Object& operand) {
    if (!operand.isArray()) return;
    const Array& items = operand.asArray();
    const FontDecoder* decoder = gs_.font && gs_.font->decoder ? &*gs_.font->decoder : nullptr;
    std::vector<bool> splits;
    // Left empty when cell splitting is off or there is no decoder; the loop then treats numbers
    // as kerns within one run.
    if (options_.cellKerns && decoder) splits = cellKernSplits(items);

    double x, y, size;
    startOfRun(x, y, size);
    std::string text;
    bool pending = false;
    std::size_t unresolvedBytes = 0, undecodable = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Object& item = items[i];
        if (item.isString()) {
            const std::string& bytes = item.asString().bytes;
            if (!decoder) {
                unresolvedBytes += bytes.size();
                continue;
            }
            ShownText shown = decodeShow(*decoder, bytes);
            out_.counts.decoded += shown.decoded;
            undecodable += shown.undecodable;
            // A wide gap is remembered until a string with text follows, so several gaps in a row
            // give one space, and none is added where either side already has one.
            if (pending && !shown.text.empty()) {
                if (!endsWithSpace(text) && !startsWithSpace(shown.text)) text.push_back(' ');
                pending = false;
            }
            text += shown.text;
            advance(width(*decoder, bytes));
        } else if (item.isNumber()) {
            // A positive number moves back, a negative one forward. At size 10 and hScale 1, -200
            // gives a kern of 0.2 and a move of 2, and being above 0.15 it reads as a space; -100
            // moves 1 without one.
            double kern = -item.asNumber() / 1000;
            double move = kern * gs_.fontSize * gs_.hScale;
            if (!splits.empty() && splits[i]) {
                // The run is emitted before the gap is applied, so its xEnd is where its last
                // glyph ends. The next run takes its start after the gap.
                if (!text.empty()) emitRun(std::move(text), x, y, size);
                text.clear();
                pending = false;
                advance(move);
                startOfRun(x, y, size);
                continue;
            }
            advance(move);
            if (kern > kSpaceKern) pending = true;
        }
    }
    // A wide gap after the last string is kept as a trailing space.
    if (pending && !endsWithSpace(text)) text.push_back(' ');
    // Totals are reported once for the whole array, not once for each string in it.
    out_.counts.undecodable += unresolvedBytes + undecodable;
    if (!decoder && unresolvedBytes) loss("text/font-unresolved", fontLabel());
    if (undecodable) loss("text/undecodable", std::to_string(undecodable) + " code(s)");
    if (!text.empty()) emitRun(std::move(text), x, y, size);
}

// ---------------------------------------------------------------- forms

// The form ready to run: cached when it is given by reference and the cache
// has room, else prepared into `scratch`.
const PreparedForm& Interpreter::prepareForm(const Ref& key, const Object& form, bool byReference, PreparedForm& scratch) {
    // Failed preparations are cached as well, so a broken form drawn many times is not decoded
    // again each time.
    if (byReference) {
        if (auto found = forms_.find(key); found != forms_.end()) return found->second;
    }
    PreparedForm prepared;
    if (!form.isStream()) {
        prepared.failure = "not a stream";
    } else {
        try {
            prepared.content = document_.decode(form).bytes;
            // The whole content is checked before any of it runs, so a form that does not parse
            // contributes nothing instead of a part.
            if (contentParseFailure(prepared.content)) prepared.failure = "unparsable stream";
        } catch (const std::exception&) {
            prepared.failure = "undecodable stream";
        }
        Object resources = resolveOrNull(document_, form.get("Resources"));
        // A form without a resource dictionary of its own uses the page's, even when another form
        // draws it.
        prepared.resources = resources.isDict() ? resources : pageResources_;
        Matrix matrix;
        const Object& declared = form.get("Matrix");
        if (declared.isArray() && matrixOf(declared.asArray(), matrix) && matrix.finite()) prepared.matrix = matrix;
    }
    // Nothing is evicted. With 60 MiB held, a form of 5 MiB would pass 64 MiB and goes to scratch,
    // while a later one of 3 MiB still gets in. The caller must keep scratch alive as long as it
    // uses the result.
    if (!byReference || formCacheBytes_ + prepared.content.size() > kFormCacheBytes) return scratch = std::move(prepared);
    formCacheBytes_ += prepared.content.size();
    return forms_.emplace(key, std::move(prepared)).first->second;
}

void Interpreter::runForm(const Object& nameOperand) {
    if (!nameOperand.isName()) return;
    Object xobjects = category(frame_.resources, "XObject");
    if (xobjects.isNull()) return;
    const Object& entry = xobjects.get(nameOperand.asName());
    Object form = resolveOrNull(document_, entry);
    // Other XObjects, such as images, hold no text for this interpreter and are passed over
    // without a loss.
    if (!form.get("Subtype").isName("Form")) return;

    std::string name = latin1ToUtf8(nameOperand.asName());
    bool byReference = entry.isRef();
    // A direct form gets a new key at each use, so the cycle test cannot match it; its recursion
    // ends at the depth limit.
    Ref key = byReference ? entry.asRef() : Ref{--freshKey_, 0};
    if (std::find(formStack_.begin(), formStack_.end(), key) != formStack_.end()) {
        loss("xobject/form-cycle", name);
        return;
    }
    if (formStack_.size() >= kMaxFormDepth) {
        loss("xobject/form-depth", name);
        return;
    }
    // The budget is tested on entry only. A form entered just below it runs to its end, but forms
    // nested in it are refused once the count is reached. The loss is recorded for the first
    // refusal alone.
    if (formOps_ >= options_.formOpBudget) {
        if (!budgetReported_) loss("xobject/form-budget", name);
        budgetReported_ = true;
        return;
    }
    PreparedForm scratch;
    const PreparedForm& prepared = prepareForm(key, form, byReference, scratch);
    if (!prepared.failure.empty()) {
        loss("xobject/form-dropped", name + ": " + prepared.failure);
        return;
    }

    // The caller's state is copied whole, so nothing a form sets, from font to text position,
    // reaches the content after its Do. The form itself starts with the caller's values.
    struct Saved {
        GraphicsState gs;
        Matrix tm, tlm;
        std::optional<std::int64_t> mcid;
        Floors frame;
    } outer{gs_, tm_, tlm_, mcid_, frame_};
    Matrix entered = prepared.matrix * gs_.ctm;
    if (entered.finite()) gs_.ctm = entered;
    frame_ = Floors{};
    frame_.gsFloor = saved_.size();
    // Taken after the form matrix has been applied, so an unmatched Q in the form returns to the
    // form's own space and not to the caller's.
    frame_.ctmAtFloor = gs_.ctm;
    frame_.mcFloor = marked_.size();
    frame_.mcidAtFloor = mcid_;
    frame_.resources = prepared.resources;
    formStack_.push_back(key);
    runContent(prepared.content);
    formStack_.pop_back();
    // Drops states and sections the form left open. Without this, the caller's next Q or EMC would
    // pop an entry of the form.
    saved_.resize(std::min(saved_.size(), frame_.gsFloor));
    marked_.resize(std::min(marked_.size(), frame_.mcFloor));
    gs_ = std::move(outer.gs);
    tm_ = outer.tm;
    tlm_ = outer.tlm;
    mcid_ = outer.mcid;
    frame_ = std::move(outer.frame);
}

}  // namespace

bool isValidFormOpBudget(std::int64_t budget) noexcept {
    // 2^53 - 1, or 9007199254740991: up to here a double represents integers exactly and without
    // two of them coinciding.
    constexpr std::int64_t kMaxSafeInteger = (std::int64_t{1} << 53) - 1;
    return budget >= 1 && budget <= kMaxSafeInteger;
}

// Turns a failed read into null, so callers need just one type test for absent, unreadable and
// wrongly typed entries.
Object resolveOrNull(Document& document, const Object& object) {
    try {
        return document.resolve(object);
    } catch (const std::exception&) {
        return Object();
    }
}

PageText extractPageText(Document& document, std::size_t pageIndex, const PageTextOptions& options) {
    // Both arguments are checked before any content is read; when both are bad, the budget error
    // is the one thrown.
    if (!isValidFormOpBudget(options.formOpBudget)) {
        throw ContractError("formOpBudget must be a safe integer >= 1", "pdf/page-text/bad-form-op-budget");
    }
    if (pageIndex >= document.pages.size()) {
        throw ContractError("no page " + std::to_string(pageIndex) + " (the document has " +
                                std::to_string(document.pages.size()) + ")",
                            "pdf/document/bad-page-index");
    }
    return Interpreter(document, options).run(pageIndex);
}

// Counts and losses are discarded here; callers that need them use extractPageText.
std::string pageText(Document& document, std::size_t pageIndex, const PageTextOptions& options) {
    return linesOfRuns(extractPageText(document, pageIndex, options).runs);
}

}  // namespace qor::pdf
