-- Tables of the bundled application server. Loaded into a fresh in-memory database at
-- every start; the data files that follow fill them.
CREATE TABLE users (
    login TEXT PRIMARY KEY COLLATE NOCASE,
    digest TEXT NOT NULL,            -- "ver3:" and the upper-case MD5 of the Windows-1251 password
    full_name TEXT NOT NULL,
    session_policy TEXT NOT NULL DEFAULT 'replace' CHECK (session_policy IN ('refuse', 'replace')),
    must_change_password INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE finyears (
    year INTEGER PRIMARY KEY
);

CREATE TABLE budgets (
    id INTEGER PRIMARY KEY,
    parent_id INTEGER REFERENCES budgets (id),
    year INTEGER NOT NULL REFERENCES finyears (year),
    caption TEXT NOT NULL,
    curdate TEXT NOT NULL            -- the budget's working date, "YYYY-MM-DD"
);

CREATE TABLE settings (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

-- Server jobs that the demo can start: an XML task whose root tag and action match runs
-- for `seconds` in `steps` steps and then answers `result`.
CREATE TABLE job_actions (
    tag TEXT NOT NULL,
    action TEXT NOT NULL,
    caption TEXT NOT NULL,
    steps INTEGER NOT NULL,
    seconds REAL NOT NULL,
    result TEXT NOT NULL,
    PRIMARY KEY (tag, action)
);
