#pragma once
// A GL query driver in software. The diagnostics reach the query functions through GLEW's entry-point
// variables, so a test without a context can put these functions there, script what the "GPU" answers and
// see every misuse a real driver would punish (or stall on) as a fault.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sdk/gl.h"

class FakeQueryDriver {
public:
    FakeQueryDriver() {
        saved = {glGenQueries, glDeleteQueries, glBeginQuery, glEndQuery, glQueryCounter,
                 glGetQueryObjectiv, glGetQueryObjectui64v, glGetQueryiv};
        current = this;
        glGenQueries = &Gen;
        glDeleteQueries = &Delete;
        glBeginQuery = &Begin;
        glEndQuery = &End;
        glQueryCounter = &Counter;
        glGetQueryObjectiv = &GetIv;
        glGetQueryObjectui64v = &GetUi64v;
        glGetQueryiv = &GetQueryIv;
    }
    ~FakeQueryDriver() {
        glGenQueries = saved.gen;
        glDeleteQueries = saved.del;
        glBeginQuery = saved.begin;
        glEndQuery = saved.end;
        glQueryCounter = saved.counter;
        glGetQueryObjectiv = saved.getIv;
        glGetQueryObjectui64v = saved.getUi64v;
        glGetQueryiv = saved.getQueryIv;
        current = nullptr;
    }
    FakeQueryDriver(const FakeQueryDriver&) = delete;
    FakeQueryDriver& operator=(const FakeQueryDriver&) = delete;

    // What the GPU clock reads when a timestamp is recorded.
    GLuint64 gpuNowNs = 0;
    // While set, queries ended or stamped stay without a result until FinishAll.
    bool holdResults = false;
    // What a GL_TIME_ELAPSED query of that name measures each time it runs.
    std::map<GLuint, GLuint64> elapsedNs;

    // Empty after a release means that no query leaked.
    std::set<GLuint> live;              // names generated and not deleted
    std::vector<std::string> faults;    // misuse, in call order
    int resultReads = 0;

    void FinishAll() { unfinished.clear(); }
    // The GL_TIME_ELAPSED query running now, 0 for none: a host's own begins through glBeginQuery as any other.
    GLuint Running() const { return running; }

private:
    struct Saved {
        PFNGLGENQUERIESPROC gen;
        PFNGLDELETEQUERIESPROC del;
        PFNGLBEGINQUERYPROC begin;
        PFNGLENDQUERYPROC end;
        PFNGLQUERYCOUNTERPROC counter;
        PFNGLGETQUERYOBJECTIVPROC getIv;
        PFNGLGETQUERYOBJECTUI64VPROC getUi64v;
        PFNGLGETQUERYIVPROC getQueryIv;
    } saved{};

    GLuint nextName = 1;
    // The name between Begin and End, or 0 when none is running; names start at 1, so 0 is free
    // for this.
    GLuint running = 0;
    std::map<GLuint, GLuint64> results;
    std::set<GLuint> unfinished;

    // The GL entry points carry no user pointer, so the statics find their object here. There is
    // one slot, so only one driver may be alive at a time.
    static inline FakeQueryDriver* current = nullptr;

    void Fault(const std::string& what) { faults.push_back(what); }
    // Callers skip their effect when this returns false, so misuse leaves a fault but no state for
    // a made-up name.
    bool Known(GLuint name, const char* call) {
        if (live.count(name))
            return true;
        Fault(std::string(call) + " on unknown name " + std::to_string(name));
        return false;
    }
    // Running a name again overwrites its value and sets its availability afresh from holdResults.
    void Produce(GLuint name, GLuint64 value) {
        results[name] = value;
        if (holdResults)
            unfinished.insert(name);
        else
            unfinished.erase(name);
    }

    static void GLAPIENTRY Gen(GLsizei n, GLuint* names) {
        for (GLsizei i = 0; i < n; ++i) {
            names[i] = current->nextName++;
            current->live.insert(names[i]);
        }
    }
    static void GLAPIENTRY Delete(GLsizei n, const GLuint* names) {
        for (GLsizei i = 0; i < n; ++i) {
            if (current->Known(names[i], "delete")) {
                current->live.erase(names[i]);
                current->results.erase(names[i]);
            }
        }
    }
    static void GLAPIENTRY Begin(GLenum target, GLuint name) {
        if (target != GL_TIME_ELAPSED)
            current->Fault("begin with another target");
        if (current->running != 0)
            current->Fault("nested GL_TIME_ELAPSED");
        if (current->Known(name, "begin"))
            current->running = name;
    }
    static void GLAPIENTRY End(GLenum target) {
        if (current->running == 0) {
            current->Fault("end without a running query");
            return;
        }
        const auto it = current->elapsedNs.find(current->running);
        current->Produce(current->running, it == current->elapsedNs.end() ? 0 : it->second);
        current->running = 0;
    }
    static void GLAPIENTRY Counter(GLuint name, GLenum target) {
        if (target != GL_TIMESTAMP)
            current->Fault("counter with another target");
        if (current->Known(name, "counter"))
            current->Produce(name, current->gpuNowNs);
    }
    static void GLAPIENTRY GetIv(GLuint name, GLenum pname, GLint* value) {
        if (pname != GL_QUERY_RESULT_AVAILABLE) {
            current->Fault("integer read of something other than availability");
            return;
        }
        if (current->Known(name, "availability"))
            *value = current->results.count(name) && !current->unfinished.count(name) ? GL_TRUE : GL_FALSE;
    }
    static void GLAPIENTRY GetQueryIv(GLenum target, GLenum pname, GLint* value) {
        if (target != GL_TIME_ELAPSED || pname != GL_CURRENT_QUERY) {
            current->Fault("query state other than the running GL_TIME_ELAPSED query");
            return;
        }
        *value = static_cast<GLint>(current->running);
    }
    static void GLAPIENTRY GetUi64v(GLuint name, GLenum pname, GLuint64* value) {
        if (pname != GL_QUERY_RESULT || !current->Known(name, "result"))
            return;
        ++current->resultReads;
        if (!current->results.count(name)) {
            current->Fault("result of a query never run: " + std::to_string(name));
            return;
        }
        if (current->unfinished.count(name))
            current->Fault("waited for unfinished query " + std::to_string(name));
        *value = current->results[name];
    }
};
