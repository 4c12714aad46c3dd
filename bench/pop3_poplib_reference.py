#!/usr/bin/env python3
"""The reference for pop3_bench: Python's poplib doing what a check does for
every message (login, STAT, then LIST n and TOP n 100 one after the other).

    pop3_poplib_reference.py HOST PORT USER PASSWORD

Prints the seconds the session took and the number of messages, one line."""
import poplib
import sys
import time


def main():
    host, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    start = time.perf_counter()
    pop = poplib.POP3(host, port)
    pop.user(user)
    pop.pass_(password)
    count, _ = pop.stat()
    for n in range(1, count + 1):
        pop.list(n)
        pop.top(n, 100)
    pop.quit()
    print(f"{time.perf_counter() - start:.6f} {count}")


if __name__ == "__main__":
    main()
