// Only clang warns here (-Wall): the private field is never used.
class Counter {
public:
    int Next() { return ++count_; }

private:
    int count_ = 0;
    int unused_ = 0;
};

int Twice()
{
    Counter c;
    return c.Next() + c.Next();
}
