#pragma once
// MathParser: one line of user formula text ("X1dB-X2dB", "10*log(X1W/X2W)") compiled into an
// expression table, with its variables, and evaluated for the variables' current values.
// Use: StoreExpression, then VarTop/VarName, VarValue (write), Eval - as often as needed.
// Nothing here throws into the caller: failures are reported through ErrorDescription.

#include <string>
#include <string_view>
#include <vector>

#include "formula/formula_functions.h"

namespace sentavo {

struct OperandRecord {
    Long VarIndex = 0;  // index into the variable table, 0 when the slot holds no variable
    std::string Name;   // the variable's name as written
    double Value = 0.0;
};

struct ExprTableRow {
    std::string OpName;
    Long OpCode = kOpNone;
    OperandRecord Arg1;
    OperandRecord Arg2;
    Long ArgCount = 0;
    Long Target = 0;      // row receiving this row's result; 0 for the final row
    Long TargetSlot = 0;  // 1 or 2
    double Result = 0.0;
    Long Position = 0;    // 1-based position in the trimmed text
    Long Priority = 0;
    Long EvalOrder = 0;   // ExprTable[k].EvalOrder is the row evaluated k-th
};

class MathParser {
public:
    // Room of the tables: rows 1..99 and variables 1..100 (index 0 is never used).
    static constexpr Long kMaxRows = 99;
    static constexpr Long kMaxVars = 100;

    bool StoreExpression(std::string_view text);
    const std::string& Expression() const { return expression_; }
    Long VarTop() const { return varTop_; }
    std::string VarName(Long i) const;
    double VarValue(Long i) const;
    void VarValue(Long i, double value)
    {
        if (i < 1 || i > varTop_ || static_cast<std::size_t>(i) >= variables_.size()) return;
        variables_[i].Value = value;
    }
    const std::string& ErrorDescription() const { return errorDescription_; }
    double Eval();
    double Eval1(double x);
    // Riemann zeta function; throws FormulaFault for s = 1 or on an overflow.
    double Zeta_(double s) { return ZetaFunction(s); }
    // Diagnostic walk over the table; has no effect.
    void ET_Dump() const;

    // Read access to the compiled table, for diagnostics and tests.
    bool ParsedOk() const { return parsedOk_; }
    bool EvalOk() const { return evalOk_; }
    Long RowCount() const { return rowCount_; }
    const std::vector<ExprTableRow>& ExprTable() const { return exprTable_; }
    const std::vector<OperandRecord>& Variables() const { return variables_; }

private:
    // The scan: one handler per class of character, each false with errorDescription_ set.
    struct ParseState;
    bool ParseExpression();
    bool ReadCharacter(ParseState& s, Long i, char c);
    bool OpenBracket(ParseState& s, Long i);
    bool CloseBracket(ParseState& s, Long i);
    bool AdditiveSign(ParseState& s, Long i, char c);
    bool BinaryOperator(ParseState& s, Long i, std::string_view name, Long priority);
    bool Factorial(ParseState& s, Long i);
    bool ArgumentSeparator(ParseState& s, Long i);
    bool AbsBar(ParseState& s, Long i);
    bool Relational(ParseState& s, Long i, char c);
    bool VariableLetter(ParseState& s, Long i, char c);
    bool TakeOperand(ParseState& s);
    bool StoreOperand(const std::string& token, Long slot, bool lastSlot);
    bool RegisterVariable(const std::string& name, bool lastSlot);
    bool NewRow(Long position, std::string_view opName, Long priority, Long argCount);
    void FinishTable();
    void Compile();
    bool EvalExpressionTable(double& value);
    void SetEvaluationError(const ExprTableRow& row);
    OperandRecord& Slot(Long row, Long slot);

    std::string expression_;
    bool parsedOk_ = false;
    bool evalOk_ = false;
    std::vector<OperandRecord> variables_;
    std::vector<ExprTableRow> exprTable_;
    Long varTop_ = 0;
    Long rowCount_ = 0;
    std::string errorDescription_;

    // The table as Eval runs it, built once by StoreExpression: which variable fills which
    // slot, then the rows in evaluation order with their operation and the places of their
    // operands and result resolved. An operand is read from its variable, from its slot (a
    // constant, or a result handed on earlier) or, when the row evaluated just before handed
    // its result to it, straight from that result. The slots are written all the same, so the
    // table reads as before. Rows of constants alone (rnd aside) give the same value and write
    // the same places every time: once one evaluation has run through, Eval runs only the
    // other rows (liveSteps_). A copied parser still points into the original's table, so Eval
    // builds it again when the table has moved.
    struct VarSlot {
        double* slot;
        const double* var;
    };
    struct Step {
        Long kind;
        Long fromLast;  // bit 1: a, bit 2: b is the result of the step before
        FormulaFunction function;  // for the operations not done in place
        const double* a;
        const double* b;
        double* result;
        double* target;  // nullptr for the final row
        Long row;
    };
    std::vector<VarSlot> varSlots_;
    std::vector<Step> steps_;
    std::vector<Step> liveSteps_;
    bool hasConstants_ = false;
    bool constantsDone_ = false;
    const ExprTableRow* compiledRows_ = nullptr;
    const OperandRecord* compiledVars_ = nullptr;

    // What the last parse left, before any evaluation. The main window stores the same text
    // again every cycle: the parse depends on the text alone, so that restores this instead.
    struct ParsedText {
        bool ok = false;
        std::string errorDescription;
        Long varTop = 0;
        Long rowCount = 0;
        std::vector<OperandRecord> variables;
        std::vector<ExprTableRow> exprTable;
    };
    ParsedText parsed_;
    bool RestoreParsed(std::string_view text);
    void KeepParsed();
};

}  // namespace sentavo
