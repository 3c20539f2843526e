#pragma once
// Swaps std::cerr's buffer for the lifetime of the guard so a test can
// compare the exact report lines.

#include <iostream>
#include <sstream>
#include <string>

class CerrCapture {
public:
    CerrCapture() : m_old(std::cerr.rdbuf(m_buffer.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(m_old); }
    CerrCapture(const CerrCapture&) = delete;
    CerrCapture& operator=(const CerrCapture&) = delete;

    std::string text() const { return m_buffer.str(); }
    void reset() { m_buffer.str(std::string()); }

private:
    std::ostringstream m_buffer;
    std::streambuf* m_old;
};
