#include "formula/math_parser.h"

#include <array>
#include <cmath>
#include <utility>

#include "runtime/basic.h"
#include "conversions/string_op.h"
#include "formula/whole_power.h"
#include "platform/ascii.h"

namespace sentavo {

namespace {

constexpr double kPiConstant = 3.14159265358979;

std::string PositionText(Long i)
{
    std::string text(1, ' ');
    text += std::to_string(i);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }


// General number form with up to 15 significant digits and "." as separator, whatever the
// user's locale, so that messages read the same everywhere.
std::string NumberText(double v)
{
    std::string s = runtime::Format(v, "");
    const char decimal = runtime::CurrentNumberLocale().decimal;
    if (decimal != '.')
        for (char& c : s)
            if (c == decimal) c = '.';
    return s;
}

// How a compiled row computes its value: the common operators in place, the rest through
// the routine of the operation. A power with a written whole exponent of 0 or more cannot
// meet the power's domain faults, so it skips their checks.
enum StepKind : Long {
    kStepAdd, kStepSub, kStepMul, kStepDiv, kStepGt, kStepGe, kStepLt, kStepLe, kStepEq, kStepNe,
    kStepAbs, kStepSqrt, kStepPow, kStepSquare, kStepWholePower, kStepCall, kStepFault,
};

StepKind KindOf(Long opCode)
{
    switch (opCode) {
    case kOpAdd: return kStepAdd;
    case kOpSub: return kStepSub;
    case kOpMul: return kStepMul;
    case kOpDiv: return kStepDiv;
    case kOpGt: return kStepGt;
    case kOpGe: return kStepGe;
    case kOpLt: return kStepLt;
    case kOpLe: return kStepLe;
    case kOpEq: return kStepEq;
    case kOpNe: return kStepNe;
    case kOpAbs: return kStepAbs;
    case kOpPow: return kStepPow;
    case kOpSqr: return kStepSqrt;
    case kOpMod:
    case kOpIntDiv: return kStepCall;
    default: return FunctionOf(opCode) != nullptr ? kStepCall : kStepFault;
    }
}

FormulaFunction RoutineOf(Long opCode)
{
    switch (opCode) {
    case kOpMod: return &WholeRemainder;
    case kOpIntDiv: return &WholeQuotient;
    case kOpPow: return &PowerOf;
    default: return FunctionOf(opCode);
    }
}

// The step of a power whose exponent is a number written in the formula.
StepKind PowerStepOf(double exponent)
{
    if (exponent == 2) return kStepSquare;
    if (exponent < 0 || exponent != std::floor(exponent)) return kStepPow;
    // the product routine, called straight
    if (exponent >= kFirstProductExponent && exponent <= kLastProductExponent) return kStepCall;
    return kStepWholePower;
}

}  // namespace

bool MathParser::StoreExpression(std::string_view text)
{
    const std::string_view trimmed = runtime::TrimView(text);
    if (RestoreParsed(trimmed)) return parsedOk_;
    expression_ = trimmed;
    parsedOk_ = ParseExpression();
    KeepParsed();
    Compile();
    return parsedOk_;
}

bool MathParser::RestoreParsed(std::string_view text)
{
    // An empty table was never parsed (a new parser holds an empty text too).
    if (parsed_.exprTable.empty() || text != expression_) return false;
    parsedOk_ = parsed_.ok;
    errorDescription_ = parsed_.errorDescription;
    varTop_ = parsed_.varTop;
    rowCount_ = parsed_.rowCount;
    // Same sizes, so the copies keep their storage and the compiled steps still point into it.
    variables_ = parsed_.variables;
    exprTable_ = parsed_.exprTable;
    if (compiledRows_ != exprTable_.data() || compiledVars_ != variables_.data()) Compile();
    // The constant rows' results were restored to what the parse left: work them out again.
    constantsDone_ = false;
    return true;
}

void MathParser::KeepParsed()
{
    parsed_.ok = parsedOk_;
    parsed_.errorDescription = errorDescription_;
    parsed_.varTop = varTop_;
    parsed_.rowCount = rowCount_;
    parsed_.variables = variables_;
    parsed_.exprTable = exprTable_;
}

std::string MathParser::VarName(Long i) const
{
    if (i < 0 || i > varTop_ || static_cast<std::size_t>(i) >= variables_.size()) return {};
    return variables_[i].Name;
}

double MathParser::VarValue(Long i) const
{
    if (i < 0 || i > varTop_ || static_cast<std::size_t>(i) >= variables_.size()) return 0.0;
    return variables_[i].Value;
}

void MathParser::ET_Dump() const
{
    for (Long r = 1; r <= rowCount_ && static_cast<std::size_t>(r) < exprTable_.size(); ++r) {
        [[maybe_unused]] const ExprTableRow& row = exprTable_[r];
    }
}

OperandRecord& MathParser::Slot(Long row, Long slot)
{
    return slot == 2 ? exprTable_[row].Arg2 : exprTable_[row].Arg1;
}

bool MathParser::NewRow(Long position, std::string_view opName, Long priority, Long argCount)
{
    if (rowCount_ >= kMaxRows) {
        errorDescription_ = "too many operators";
        return false;
    }
    ++rowCount_;
    // The row after the last stays empty: the parse reads its first operand at the end.
    if (exprTable_.size() < static_cast<std::size_t>(rowCount_) + 2) exprTable_.resize(rowCount_ + 2);
    ExprTableRow& row = exprTable_[rowCount_];
    row.Position = position;
    row.OpName = std::string(opName);
    row.OpCode = OperationCode(opName);
    row.Priority = priority;
    row.ArgCount = argCount;
    return true;
}

bool MathParser::RegisterVariable(const std::string& name, bool lastSlot)
{
    Long index = 0;
    for (Long v = 1; v <= varTop_; ++v) {
        if (variables_[v].Name == name) {
            index = v;
            break;
        }
    }
    if (index == 0) {
        if (varTop_ >= kMaxVars) {
            varTop_ = kMaxVars + 1;
            errorDescription_ = "too many Vars";
            return false;
        }
        index = ++varTop_;
        variables_.resize(index + 1);
        variables_[index].Name = name;
    }
    OperandRecord& slot = Slot(rowCount_, lastSlot ? exprTable_[rowCount_].ArgCount : 1);
    slot.VarIndex = index;
    slot.Name = name;
    return true;
}

bool MathParser::StoreOperand(const std::string& token, Long slot, bool lastSlot)
{
    OperandRecord& target = Slot(rowCount_, slot);
    double value = 0.0;
    if (ReadNumberWithUnit(token, value, errorDescription_)) {
        target = OperandRecord{0, {}, value};
        return true;
    }
    if (platform::AsciiLower(token) == "pi") {
        target = OperandRecord{0, {}, kPiConstant};
        return true;
    }
    if (StringOp::IsPlainNumber(token)) {
        target = OperandRecord{0, {}, runtime::Val(token)};
        return true;
    }
    if (IsLetter(token.front())) return RegisterVariable(token, lastSlot);
    errorDescription_ = "variable name must start with a letter: " + token;
    return false;
}

// What the scan carries from one character to the next.
struct MathParser::ParseState {
    Long depth = 0;           // bracket depth; priorities grow by ten a level
    std::string token;        // the operand or function name being read
    std::string pending;      // a two-argument function waiting for its ';'
    std::string relational;   // the relational operator read so far ("<", then "<=")
    std::string saved;        // the factorial's argument, handed on to the next operator
    bool operandDue = false;  // the token is complete: it is the new row's first operand
    bool readAgain = false;   // the character is read once more after the one handled
};

bool MathParser::OpenBracket(ParseState& s, Long i)
{
    ++s.depth;
    if (s.token.empty())
        return true;
    if (IsInNameList(s.token, UnaryFunctionList)) {
        if (!NewRow(i, s.token, 10 * s.depth, 1)) return false;
        s.token.clear();
        return true;
    }
    if (IsInNameList(s.token, BinaryFunctionList)) {
        s.pending = s.token;
        s.token.clear();
        return true;
    }
    errorDescription_ = "Function <" + s.token + "> unknown at pos " + PositionText(i);
    return false;
}

bool MathParser::CloseBracket(ParseState& s, Long i)
{
    if (--s.depth < 0) {
        errorDescription_ = "Too many closing brackets at pos " + PositionText(i);
        return false;
    }
    return true;
}

bool MathParser::AdditiveSign(ParseState& s, Long i, char c)
{
    if (!s.token.empty() && (s.token.back() == 'E' || s.token.back() == 'e')) {
        s.token += c;  // exponent sign
        return true;
    }
    if (!NewRow(i, std::string(1, c), 10 * s.depth + 2, 2)) return false;
    if (s.token.empty()) s.token = "0";  // a sign subtracts from zero
    s.operandDue = true;
    return true;
}

bool MathParser::BinaryOperator(ParseState& s, Long i, std::string_view name, Long priority)
{
    if (!NewRow(i, name, 10 * s.depth + priority, 2)) return false;
    s.operandDue = true;
    return true;
}

bool MathParser::Factorial(ParseState& s, Long i)
{
    if (!NewRow(i, "!", 10 * s.depth + 9, 1)) return false;
    s.saved = s.token;
    s.operandDue = true;
    return true;
}

bool MathParser::ArgumentSeparator(ParseState& s, Long i)
{
    if (s.pending.empty()) {
        errorDescription_ = "syntax error at pos:" + PositionText(i);
        return false;
    }
    if (!NewRow(i, s.pending, 10 * s.depth, 2)) return false;
    s.pending.clear();
    s.operandDue = true;
    return true;
}

// A bar opens an absolute value where no operand precedes it, and closes one after an operand.
bool MathParser::AbsBar(ParseState& s, Long i)
{
    if (s.token.empty()) {
        ++s.depth;
        return NewRow(i, "abs", 10 * s.depth, 1);
    }
    if (--s.depth < 0) {
        errorDescription_ = "syntax error at pos:" + PositionText(i);
        return false;
    }
    return true;
}

// The first character of "<", "<=", "<>", ... opens the row; the next ones rename it.
bool MathParser::Relational(ParseState& s, Long i, char c)
{
    if (s.relational.empty()) {
        if (!NewRow(i, "", 0, 2)) return false;
        s.operandDue = true;
    }
    s.relational += c;
    ExprTableRow& row = exprTable_[rowCount_];
    row.OpName = s.relational;
    row.OpCode = OperationCode(s.relational);
    row.Priority = 10 * s.depth + 1;
    row.ArgCount = 2;
    row.Position = i;
    return true;
}

bool MathParser::VariableLetter(ParseState& s, Long i, char c)
{
    if (!s.token.empty() && IsDigit(s.token.back())) {
        // "2x" is 2*x: close the number, then read the letter again
        s.readAgain = true;
        return BinaryOperator(s, i, "*", 3);
    }
    s.token += c;
    return true;
}

bool MathParser::ReadCharacter(ParseState& s, Long i, char c)
{
    switch (c) {
    case ' ': return true;
    case '(': case '[': case '{': return OpenBracket(s, i);
    case ')': case ']': case '}': return CloseBracket(s, i);
    case '+': case '-': return AdditiveSign(s, i, c);
    case '*': case '/': case '%': case '\\': return BinaryOperator(s, i, std::string(1, c), 3);
    case '^': return BinaryOperator(s, i, "^", 4);
    case '!': return Factorial(s, i);
    case ';': return ArgumentSeparator(s, i);
    case '|': return AbsBar(s, i);
    case '=': case '<': case '>': return Relational(s, i, c);
    case 'x': case 'y': case 'z': case 'X': case 'Y': case 'Z': return VariableLetter(s, i, c);
    default:
        s.token += c;
        return true;
    }
}

// After an operator: the token read before it becomes the new row's first operand.
bool MathParser::TakeOperand(ParseState& s)
{
    if (!s.operandDue) {
        s.relational.clear();
        return true;
    }
    if (s.token.empty()) {
        errorDescription_ = "missing argument";
        return false;
    }
    if (!StoreOperand(s.token, 1, false)) return false;
    s.token.clear();
    s.operandDue = false;
    // the factorial's argument also stands as the left operand of the next operator
    if (exprTable_[rowCount_].OpName == "!") s.token = s.saved;
    return true;
}

bool MathParser::ParseExpression()
{
    // Only the rows and variables the text needs are made; the capacity stays for the next
    // text, and never moves, so references into the tables hold for the whole parse.
    exprTable_.reserve(kMaxRows + 2);
    variables_.reserve(kMaxVars + 1);
    exprTable_.assign(2, ExprTableRow{});
    variables_.assign(1, OperandRecord{});
    rowCount_ = 0;
    varTop_ = 0;
    errorDescription_.clear();

    const std::string& text = expression_;
    if (CountAbsBars(text) % 2 != 0) {
        errorDescription_ = "abs symbols |.| mismatch";
        return false;
    }

    ParseState s;
    std::size_t idx = 0;
    while (idx < text.size()) {
        s.readAgain = false;
        if (!ReadCharacter(s, static_cast<Long>(idx + 1), text[idx]) || !TakeOperand(s))
            return false;
        if (!s.readAgain) ++idx;
    }

    if (s.depth > 0) {
        errorDescription_ = "Not enough closing brackets";
        return false;
    }
    if (rowCount_ == 0) {
        NewRow(1, "+", 1, 2);
    }
    for (Long r = 1; r <= rowCount_; ++r) {
        Slot(r, exprTable_[r].ArgCount) = exprTable_[r + 1].Arg1;
    }
    if (!s.token.empty()) {
        if (!StoreOperand(s.token, exprTable_[rowCount_].ArgCount, true)) return false;
    }
    FinishTable();
    return true;
}

void MathParser::FinishTable()
{
    exprTable_.resize(static_cast<std::size_t>(rowCount_) + 1);
    variables_.resize(static_cast<std::size_t>(varTop_) + 1);

    // Stable descending order of priority by odd-even transposition.
    std::array<Long, kMaxRows + 1> priority{};
    std::array<Long, kMaxRows + 1> order{};
    for (Long k = 1; k <= rowCount_; ++k) {
        priority[k] = exprTable_[k].Priority;
        order[k] = k;
    }
    bool oddPass = true;
    for (;;) {
        bool swapped = false;
        for (Long j = oddPass ? 1 : 2; j + 1 <= rowCount_; j += 2) {
            if (priority[j] < priority[j + 1]) {
                std::swap(priority[j], priority[j + 1]);
                std::swap(order[j], order[j + 1]);
                swapped = true;
            }
        }
        if (!oddPass && !swapped) break;
        oddPass = !oddPass;
    }
    for (Long k = 1; k <= rowCount_; ++k) exprTable_[k].EvalOrder = order[k];

    // Each row hands its result to the nearer of its not yet evaluated neighbours, the one
    // that binds more strongly; ties go to the left.
    for (Long k = 1; k <= rowCount_; ++k) {
        const Long r = order[k];
        Long left = 0;
        for (Long j = r - 1; j >= 1; --j) {
            if (exprTable_[j].Target == 0) {
                left = j;
                break;
            }
        }
        Long right = 0;
        for (Long j = r + 1; j <= rowCount_; ++j) {
            if (exprTable_[j].Target == 0) {
                right = j;
                break;
            }
        }
        ExprTableRow& row = exprTable_[r];
        if (left == 0 && right == 0) break;
        if (left != 0 && (right == 0 || exprTable_[left].Priority >= exprTable_[right].Priority)) {
            row.Target = left;
            row.TargetSlot = exprTable_[left].ArgCount;
        } else {
            row.Target = right;
            row.TargetSlot = 1;
        }
    }
    for (Long r = 1; r <= rowCount_; ++r) {
        const ExprTableRow& row = exprTable_[r];
        if (row.Target == 0) continue;
        OperandRecord& slot = Slot(row.Target, row.TargetSlot);
        slot.VarIndex = 0;
        slot.Name.clear();
    }
}

void MathParser::Compile()
{
    varSlots_.clear();
    steps_.clear();
    liveSteps_.clear();
    hasConstants_ = false;
    constantsDone_ = false;
    compiledRows_ = exprTable_.data();
    compiledVars_ = variables_.data();
    if (!parsedOk_) return;

    // A slot is constant when it holds a number, or when a constant row is the only one that
    // hands its result to it (odd texts such as "x!!" or "|}|" give slots several writers,
    // and there the order of the writes counts).
    std::array<bool, (kMaxRows + 1) * 2> constant;
    std::array<Long, (kMaxRows + 1) * 2> writers{};
    constant.fill(true);
    const auto at = [](Long row, Long slot) { return static_cast<std::size_t>(row) * 2 + (slot == 2 ? 1 : 0); };
    for (Long r = 1; r <= rowCount_; ++r) {
        const ExprTableRow& row = exprTable_[r];
        if (row.Arg1.VarIndex != 0) constant[at(r, 1)] = false;
        if (row.Arg2.VarIndex != 0) constant[at(r, 2)] = false;
        if (row.Target != 0) {
            constant[at(row.Target, row.TargetSlot)] = false;
            ++writers[at(row.Target, row.TargetSlot)];
        }
    }

    const auto source = [this](OperandRecord& slot) -> const double* {
        if (slot.VarIndex == 0) return &slot.Value;
        varSlots_.push_back({&slot.Value, &variables_[slot.VarIndex].Value});
        return &variables_[slot.VarIndex].Value;
    };
    const double* lastTarget = nullptr;
    const double* lastLiveTarget = nullptr;
    bool anyConstant = false;
    for (Long k = 1; k <= rowCount_; ++k) {
        const Long r = exprTable_[k].EvalOrder;
        ExprTableRow& row = exprTable_[r];
        double* target = row.Target == 0 ? nullptr : &Slot(row.Target, row.TargetSlot).Value;
        Step step{KindOf(row.OpCode), 0, RoutineOf(row.OpCode), source(row.Arg1), source(row.Arg2),
                  &row.Result, target, r};
        const bool writtenExponent = row.Arg2.VarIndex == 0 && writers[at(r, 2)] == 0;
        if (step.kind == kStepPow && writtenExponent) {
            step.kind = PowerStepOf(row.Arg2.Value);
            if (step.kind == kStepCall) step.function = ProductRangePower();
        }
        const auto fromLast = [&](const double* last) {
            return (last == &row.Arg1.Value ? 1 : 0) | (last == &row.Arg2.Value ? 2 : 0);
        };
        step.fromLast = fromLast(lastTarget);
        steps_.push_back(step);
        const bool soleWriter = target == nullptr || writers[at(row.Target, row.TargetSlot)] == 1;
        if (row.OpCode != kOpRnd && constant[at(r, 1)] && constant[at(r, 2)] && soleWriter) {
            anyConstant = true;
            if (target != nullptr) constant[at(row.Target, row.TargetSlot)] = true;
        } else {
            step.fromLast = fromLast(lastLiveTarget);
            liveSteps_.push_back(step);
            lastLiveTarget = target;
        }
        if (target == nullptr) break;
        lastTarget = target;
    }
    hasConstants_ = anyConstant;
    if (!anyConstant) liveSteps_.clear();
}

void MathParser::SetEvaluationError(const ExprTableRow& row)
{
    const std::string a = NumberText(row.Arg1.Value);
    std::string text = "Evaluation error <";
    if (row.ArgCount == 1) {
        text += row.OpName + "(" + a + ")";
    } else {
        const std::string b = NumberText(row.Arg2.Value);
        if (IsInNameList(row.OpName, BinaryFunctionList))
            text += row.OpName + "(" + a + " , " + b + ")";
        else
            text += a + " " + row.OpName + " " + b;
    }
    text += "> at pos:" + PositionText(row.Position);
    errorDescription_ = std::move(text);
}

namespace {

// One step's value from its operands; throws FormulaFault where the operation is undefined or
// the value is not finite.
[[gnu::always_inline]] inline double Apply(Long kind, FormulaFunction function, double a, double b)
{
    double v;
    switch (kind) {
    case kStepAdd: v = a + b; break;
    case kStepSub: v = a - b; break;
    case kStepMul: v = a * b; break;
    case kStepDiv:
        if (b == 0.0) throw FormulaFault{};
        v = a / b;
        break;
    case kStepGt: v = a > b ? 1.0 : 0.0; break;
    case kStepGe: v = a >= b ? 1.0 : 0.0; break;
    case kStepLt: v = a < b ? 1.0 : 0.0; break;
    case kStepLe: v = a <= b ? 1.0 : 0.0; break;
    case kStepEq: v = a == b ? 1.0 : 0.0; break;
    case kStepNe: v = a != b ? 1.0 : 0.0; break;
    case kStepAbs: v = std::fabs(a); break;
    case kStepSqrt:
        if (a < 0.0 || std::isnan(a)) throw FormulaFault{};
        v = std::sqrt(a);
        break;
    case kStepPow: v = PowerOf(a, b); break;
    case kStepSquare: v = a * a; break;
    case kStepWholePower: v = WholePower(a, b); break;
    case kStepCall: v = function(a, b); break;
    case kStepFault: throw FormulaFault{};
    default: __builtin_unreachable();  // kinds come from StepKind only
    }
    if (!std::isfinite(v)) throw FormulaFault{};
    return v;
}

}  // namespace

bool MathParser::EvalExpressionTable(double& value)
{
    if (compiledRows_ != exprTable_.data() || compiledVars_ != variables_.data()) Compile();
    for (const VarSlot& v : varSlots_) *v.slot = *v.var;
    const bool live = constantsDone_;
    const std::vector<Step>& steps = live ? liveSteps_ : steps_;
    // the whole formula constant: its value stands in the final row
    value = live && steps.empty() ? *steps_.back().result : 0.0;
    if (steps.empty()) return true;
    double last = 0.0;
    const Step* step = steps.data();
    // Only the final row has no target: the loop leaves it out and needs no test for it.
    const Step* const final = &steps.back();
    const auto operands = [&last](const Step& s) {
        return std::pair{(s.fromLast & 1) != 0 ? last : *s.a, (s.fromLast & 2) != 0 ? last : *s.b};
    };
    try {
        for (; step != final; ++step) {
            const auto [a, b] = operands(*step);
            const double v = Apply(step->kind, step->function, a, b);
            *step->result = v;
            *step->target = v;
            last = v;
        }
        const auto [a, b] = operands(*step);
        const double v = Apply(step->kind, step->function, a, b);
        *step->result = v;
        if (step->target != nullptr) {
            *step->target = v;
            return true;
        }
        value = v;
        constantsDone_ = hasConstants_;
        return true;
    } catch (const FormulaFault&) {
        SetEvaluationError(exprTable_[step->row]);
        return false;
    }
}

double MathParser::Eval()
{
    evalOk_ = false;
    if (!parsedOk_) return 0.0;
    double value = 0.0;
    evalOk_ = EvalExpressionTable(value);
    return evalOk_ ? value : 0.0;
}

double MathParser::Eval1(double x)
{
    if (varTop_ >= 2) {
        errorDescription_ = "too many variables";
        return 0.0;
    }
    if (!parsedOk_) return 0.0;
    // The steps read the variable itself: lend it x for this one evaluation.
    double value = 0.0;
    bool ok = false;
    if (varTop_ == 1) {
        const double kept = variables_[1].Value;
        variables_[1].Value = x;
        ok = EvalExpressionTable(value);
        variables_[1].Value = kept;
    } else {
        ok = EvalExpressionTable(value);
    }
    return ok ? value : 0.0;
}

}  // namespace sentavo
