;;; vizuzi.el --- Convert the numbers of a region through Vizuzi's rules  -*- lexical-binding: t; -*-

;; Copyright (C) 2026 The Vizuzi developers

;; Author: The Vizuzi developers <maintainers@users.noreply.c-seed-c0375a40.example>
;; Version: 1.0
;; Package-Requires: ((emacs "28.1"))
;; Keywords: convenience, wp
;; URL: https://vizuzi.example/

;; This file is not part of GNU Emacs.

;; Permission is hereby granted, free of charge, to any person obtaining a
;; copy of this software and associated documentation files (the
;; "Software"), to deal in the Software without restriction, including
;; without limitation the rights to use, copy, modify, merge, publish,
;; distribute, sublicense, and/or sell copies of the Software, and to
;; permit persons to whom the Software is furnished to do so, subject to
;; the following conditions:
;;
;; The above copyright notice and this permission notice shall be included
;; in all copies or substantial portions of the Software.
;;
;; THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS
;; OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF
;; MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.
;; IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY
;; CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT,
;; TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE
;; SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.

;;; Commentary:

;; Vizuzi rewrites every numeric line of a region: a line whose first
;; character after leading spaces is a digit or a minus sign becomes its
;; number, converted by a rule (centimetres to inches, yen to dollars, a
;; new format) and printed through the rule's format.  The program
;; muro-host does the reading, the arithmetic and the printing; this
;; package runs it on the region's lines and puts its answer into the
;; buffer.
;;
;;   M-x vizuzi-region   the lines of the active region, else the buffer
;;   M-x vizuzi-buffer   the whole buffer
;;   M-x vizuzi-diff     what a rule would do, shown in a diff-mode buffer
;;
;; The rule is picked with `completing-read', each candidate annotated with
;; what the rule makes of the line at point, or of the line muro-host
;; chooses instead (the region's first numeric line).  From Lisp, give the
;; rule's number (`muro-host --list' prints them):
;;
;;   (vizuzi-region (point-min) (point-max) 2)
;;
;; The text is sent in the buffer's coding system (UTF-8 or Shift-JIS) and
;; read back in it; muro-host carries the rules over into it, whichever
;; of the two the rule file is in.
;;
;; The same conversions come as code actions from `muro-host --lsp', the
;; language server, through eglot (`M-x eglot-code-actions' over the
;; region), with this entry:
;;
;;   (with-eval-after-load 'eglot
;;     (add-to-list 'eglot-server-programs
;;                  '(text-mode . ("muro-host" "--lsp"
;;                                 :initializationOptions (:rules "units.cfg")))))

;;; Code:

(require 'seq)
(require 'subr-x)

(defgroup vizuzi nil
  "Convert the numbers of a region through Vizuzi's rules."
  :group 'convenience
  :prefix "vizuzi-")

(defcustom vizuzi-muro-host-program "muro-host"
  "The muro-host program to run.
A name looked up in the variable `exec-path', or a path."
  :type 'string)

(defcustom vizuzi-rules-file nil
  "The rule file that muro-host is given with --rules.
When nil, muro-host uses $XDG_CONFIG_HOME/vizuzi/vizuzi.cfg when that
exists, else the vizuzi.cfg beside vizuzi."
  :type '(choice (const :tag "muro-host's own choice" nil) file))

(defcustom vizuzi-program nil
  "The vizuzi program that muro-host starts, given to it with --program.
When nil, muro-host starts the vizuzi beside itself."
  :type '(choice (const :tag "The vizuzi beside muro-host" nil) file))

(defconst vizuzi--plugin-words
  '(("--pick \\([0-9]+\\) names no item: the pick-list has \\([0-9]+\\)\\(?: ([^)]*)\\)?"
     . "no rule \\1 (there are \\2)")
    ("give \\(?:the right \\)?--rules FILE" . "set `vizuzi-rules-file'")
    ("give --rules a rule file" . "set `vizuzi-rules-file' to a rule file")
    ("give \\(?:the right \\)?--program PATH" . "set `vizuzi-program'")
    ("--rules\\(?: FILE\\)?" . "`vizuzi-rules-file'")
    ("--program\\(?: PATH\\)?" . "`vizuzi-program'")
    ("--encoding\\(?: NAME\\)?" . "`buffer-file-coding-system'")
    ("the input was \\(?:written back\\|passed through\\) unchanged" . "the buffer is left as it was"))
  "muro-host's words for its options and its filter mode, and the package's.
muro-host's messages name its own options; the user of this package sets
its options and sees a buffer, so each spelling that the package has a
name of its own for is put in those words: (REGEXP . REPLACEMENT), in
order.")

(defvar vizuzi--replace-max-seconds 1.0
  "How long the replacement may look for the least change, in seconds.
Past it the region's text is replaced whole (`replace-region-contents'),
so that a large region never stalls Emacs; point keeps its line.")

;;;###autoload
(defun vizuzi-region (start end &optional rule)
  "Convert the numeric lines between START and END with Vizuzi's RULE.
Interactively, the lines of the active region, else of the whole buffer;
a region that ends at the start of a line leaves that line out.  RULE is
the rule's number (interactively, a numeric prefix argument); when nil it
is picked from a list that shows what each rule makes of the line at
point.  The lines that change are replaced as one undo step.  After an
arithmetic fault the lines before it stay converted, point goes to the
faulting line and muro-host's line naming the fault is signalled; after
any other failure the buffer is as it was.  The message after a run names
the numeric lines that held no number, which were rewritten as zero.  The
work is done when the function returns."
  (interactive (vizuzi--region-or-buffer))
  (barf-if-buffer-read-only)
  (pcase-let* ((`(,beg . ,fin) (vizuzi--lines start end))
               (rule (or rule (vizuzi--read-rule beg fin)))
               ;; muro-host names the lines it speaks of as the buffer's.
               (offset (1- (line-number-at-pos beg)))
               (`(,status ,text ,errors)
                (vizuzi--pass beg fin (list "--pick" (number-to-string rule) "--summary"
                                            "--line-offset" (number-to-string offset))))
               (faulted (and (eql status 3) (vizuzi--fault-line errors))))
    ;; Status 3: the lines before the fault are converted, and they are kept.
    (when (memq status '(0 3))
      (vizuzi--replace beg fin text))
    ;; After a fault point goes to the line it arose on.
    (when faulted
      (goto-char (point-min))
      (forward-line (1- faulted)))
    (vizuzi--report status errors)))

;;;###autoload
(defun vizuzi-buffer (&optional rule)
  "Convert the numeric lines of the buffer with Vizuzi's RULE.
Interactively, RULE is the numeric prefix argument, else picked from the
list.  See `vizuzi-region'."
  (interactive (last (vizuzi--region-or-buffer)))
  (vizuzi-region (point-min) (point-max) rule))

;;;###autoload
(defun vizuzi-diff (start end &optional rule)
  "Show what Vizuzi's RULE would do to the lines between START and END.
The unified diff goes to the buffer *vizuzi-diff*, in `diff-mode'; the
text is not changed.  START, END and RULE are as for `vizuzi-region'.
Returns the diff buffer, or nil when the rule changes nothing."
  (interactive (vizuzi--region-or-buffer))
  (pcase-let* ((`(,beg . ,fin) (vizuzi--lines start end))
               (rule (or rule (vizuzi--read-rule beg fin)))
               ;; muro-host names the diff after the buffer and counts from
               ;; the buffer's first line.
               (name (if buffer-file-name (file-name-nondirectory buffer-file-name) (buffer-name)))
               (offset (1- (line-number-at-pos beg)))
               (`(,status ,diff ,errors)
                (vizuzi--pass beg fin (list "--pick" (number-to-string rule) "--diff" "--summary"
                                            "--label" name "--line-offset" (number-to-string offset))))
               (buffer nil))
    (when (and (memq status '(0 3)) (not (string-empty-p diff)))
      (setq buffer (get-buffer-create "*vizuzi-diff*"))
      (with-current-buffer buffer
        (let ((inhibit-read-only t))
          (erase-buffer)
          (insert diff))
        (diff-mode)
        (set-buffer-modified-p nil)
        (setq buffer-read-only t)
        (goto-char (point-min)))
      ;; A window that showed the buffer before keeps its own point and
      ;; start: the diff is read from its top.
      (let ((window (display-buffer buffer)))
        (when window
          (set-window-start window 1)
          (set-window-point window 1))))
    (if (or buffer errors (not (eql status 0)))
        (vizuzi--report status errors)
      (message "Vizuzi: rule %d changes nothing here" rule))
    buffer))

(defun vizuzi--region-or-buffer ()
  "The active region's bounds, else the buffer's, and the rule of the prefix."
  (append (if (use-region-p)
              (list (region-beginning) (region-end))
            (list (point-min) (point-max)))
          (list (and current-prefix-arg (prefix-numeric-value current-prefix-arg)))))

(defun vizuzi--lines (start end)
  "The whole lines between START and END, as (BEG . FIN).
A region that ends at the start of a line does not take that line in."
  (save-excursion
    (goto-char (min start end))
    (let ((beg (line-beginning-position)))
      (goto-char (max start end))
      (cons beg (if (and (bolp) (> (point) beg)) (point) (line-beginning-position 2))))))

(defun vizuzi--coding ()
  "The buffer's encoding as (CODING-SYSTEM . NAME-FOR-MURO-HOST)."
  (let ((base (coding-system-base (or buffer-file-coding-system 'undecided))))
    (cond ((memq base '(japanese-shift-jis japanese-cp932))
           (cons (coding-system-change-eol-conversion base 'unix) "shift-jis"))
          ((memq base '(utf-8 utf-8-with-signature prefer-utf-8 undecided))
           (cons 'utf-8-unix "utf-8"))
          (t (user-error (concat "Vizuzi: muro-host reads UTF-8 or Shift-JIS, not %s;"
                                 " set the coding system with C-x RET f")
                         base)))))

(defun vizuzi--pass (beg fin args)
  "Run muro-host in filter mode with ARGS on the text between BEG and FIN.
The text is sent in the buffer's encoding, as are ARGS (a --label), and
the output decoded from it.  Returns (STATUS TEXT ERRORS)."
  (pcase-let* ((`(,coding ,name ,text ,added) (vizuzi--input beg fin))
               (args (mapcar (lambda (arg) (encode-coding-string arg coding)) args))
               (`(,status ,out ,errors)
                (vizuzi--call text coding (append args (list "--encoding" name "-")))))
    (list status (if (and added (string-suffix-p "\n" out)) (substring out 0 -1) out) errors)))

(defun vizuzi--input (beg fin)
  "The text between BEG and FIN as muro-host takes it.
Returns (CODING NAME TEXT ADDED): the buffer's coding system, its name for
muro-host, the text and whether a newline was added to end its last line
\(muro-host gets whole lines).  A character that CODING cannot encode is
a `user-error'."
  (pcase-let* ((`(,coding . ,name) (vizuzi--coding))
               (text (buffer-substring-no-properties beg fin))
               (added (and (not (string-empty-p text)) (not (string-suffix-p "\n" text))))
               (bad (unencodable-char-position beg fin coding)))
    (when bad
      (user-error "Vizuzi: line %d holds a character that %s cannot encode; the buffer is left as it was"
                  (line-number-at-pos bad) coding))
    (list coding name (if added (concat text "\n") text) added)))

(defun vizuzi--call (input coding args &optional output-coding)
  "Run muro-host with ARGS and the string INPUT on its standard input.
INPUT is encoded in CODING and the output decoded from OUTPUT-CODING, or
from CODING when that is nil.  Returns (STATUS OUTPUT ERRORS): the exit
status, standard output as a string and the lines of standard error,
which is read apart from the output."
  (let ((program (or (executable-find vizuzi-muro-host-program)
                     (user-error (concat "Vizuzi: cannot run %s; install muro-host on PATH"
                                         " or set `vizuzi-muro-host-program'")
                                 vizuzi-muro-host-program)))
        (rules (append (and vizuzi-rules-file (list "--rules" (expand-file-name vizuzi-rules-file)))
                       (and vizuzi-program (list "--program" (expand-file-name vizuzi-program)))))
        (err-file (make-temp-file "vizuzi-err")))
    (unwind-protect
        (with-temp-buffer
          (let* ((coding-system-for-write coding)
                 (coding-system-for-read (or output-coding coding))
                 (status (apply #'call-process-region input nil program nil (list t err-file) nil
                                (append rules args))))
            (list status (buffer-string) (vizuzi--error-lines err-file))))
      (delete-file err-file))))

(defun vizuzi--error-lines (file)
  "The non-empty lines of FILE, read as UTF-8 (vizuzi ends some with CR LF).
Each is put in the package's words (`vizuzi--plugin-words')."
  (with-temp-buffer
    (let ((coding-system-for-read 'utf-8-unix))
      (insert-file-contents file))
    (mapcar #'vizuzi--in-plugin-words (split-string (buffer-string) "\r?\n" t))))

(defun vizuzi--in-plugin-words (message)
  "MESSAGE, a line of muro-host's, with the package's names for its words."
  (let ((case-fold-search nil))
    (dolist (words vizuzi--plugin-words message)
      (setq message (replace-regexp-in-string (car words) (format-message (cdr words)) message t nil)))))

(defun vizuzi--replace (beg fin text)
  "Make the lines between BEG and FIN read as TEXT, as one undo step.
Only what differs is replaced, so markers stay where they were; when
finding that takes longer than `vizuzi--replace-max-seconds' the region
is replaced whole.  Point keeps its line and column either way."
  (let ((lines (with-temp-buffer (insert text) (count-lines (point-min) (point-max))))
        (old-lines (count-lines beg fin))
        (line (line-number-at-pos))
        (column (current-column)))
    (unless (= lines old-lines)
      (error "Vizuzi: muro-host gave back %d lines for %d; the buffer is left as it was"
             lines old-lines))
    (atomic-change-group
      (replace-region-contents beg fin (lambda () text) vizuzi--replace-max-seconds))
    ;; A region replaced whole takes a point in it, or just after it, to
    ;; its start; the lines are as many as before, so point's line is.
    (goto-char (point-min))
    (forward-line (1- line))
    (move-to-column column)))

(defun vizuzi--fault-said (errors)
  "muro-host's line among ERRORS that tells of a fault, or nil.
It reads \"muro-host: rule 2 (big): fault on line 3 (Overflow); ...\"."
  (seq-find (lambda (line) (string-match-p "\\`muro-host: .*: fault[ ;]" line)) errors))

(defun vizuzi--fault-line (errors)
  "The buffer's line that muro-host's ERRORS name as a fault's, or nil."
  (let ((said (vizuzi--fault-said errors)))
    (and said (string-match ": fault on line \\([0-9]+\\)" said)
         (string-to-number (match-string 1 said)))))

(defun vizuzi--report (status errors)
  "Show what muro-host said, given its exit STATUS and its ERRORS lines.
After status 0 its end-of-run line goes to the echo area, as a warning
when it names lines that held no number (they were rewritten); otherwise
muro-host's line on the fault, or the error, is signalled."
  (if (eql status 0)
      (when errors
        (let ((said (car (last errors))))
          (message "%s" (if (string-match-p "; [0-9]+ lines? held no number " said)
                            (propertize said 'face 'warning)
                          said))))
    (user-error "%s" (or (vizuzi--fault-said errors)
                         (seq-find (lambda (line) (string-prefix-p "Floating point error" line)) errors)
                         (car errors)
                         (format "Vizuzi: muro-host ended with %s"
                                 (if (integerp status) (format "status %d" status) status))))))

(defun vizuzi--read-rule (beg fin)
  "Pick a rule with `completing-read' and return its number.
Each candidate, \"N label\", is annotated with the rule's result on the
line of BEG to FIN that muro-host previews (see `vizuzi--rules')."
  (pcase-let* ((`(,sample . ,rules) (vizuzi--rules beg fin))
               (candidates (or (mapcar (lambda (rule) (cons (format "%d %s" (car rule) (cadr rule)) rule)) rules)
                               (user-error "Vizuzi: the rule file holds no rules")))
               (width (apply #'max (mapcar (lambda (c) (string-width (car c))) candidates)))
               ;; A candidate, or a rule's number alone, as typed.
               (rule-of (lambda (string)
                          (cdr (or (assoc string candidates)
                                   (seq-find (lambda (c) (equal string (number-to-string (cadr c))))
                                             candidates)))))
               (annotate (lambda (candidate)
                           (let ((rule (cdr (assoc candidate candidates))))
                             (and rule (concat (make-string (- width (string-width candidate)) ?\s)
                                               "  " (nth 2 rule))))))
               ;; The rules in their own order, whatever the completion style;
               ;; a number alone is an exact match, so that RET takes "1"
               ;; as rule 1 even where "10" begins with it too.
               (table (lambda (string predicate action)
                        (cond ((eq action 'metadata)
                               `(metadata (category . vizuzi-rule)
                                          (annotation-function . ,annotate)
                                          (display-sort-function . identity)
                                          (cycle-sort-function . identity)))
                              ((and (eq action 'lambda) (funcall rule-of string)) t)
                              (t (complete-with-action action candidates string predicate)))))
               (choice (completing-read (if sample
                                            (format "Vizuzi rule (preview: line %d): " sample)
                                          "Vizuzi rule: ")
                                        table nil t)))
    (or (car (funcall rule-of choice))
        (user-error "Vizuzi: no rule chosen"))))

(defun vizuzi--rules (beg fin)
  "The rules and their previews on the lines between BEG and FIN.
muro-host gets those lines and the line at point when it is among them,
and chooses the line to preview as its own pick-list would: the line at
point when it is numeric, else the first numeric line.  Returns (LINE .
RULES): LINE is the buffer's line number of that line, nil when there is
none, and each rule is (NUMBER LABEL PREVIEW), PREVIEW the rule's result
on the line, the word saying how the rule's run failed (\"failed: ...\")
when it gave none, or its operation and format when there is no line."
  (pcase-let* ((`(,coding ,name ,text) (vizuzi--input beg fin))
               (bol (line-beginning-position))
               (cursor (and (<= beg bol) (< bol fin)
                            (list "--cursor" (number-to-string (1+ (count-lines beg bol))))))
               (`(,status ,out ,errors)
                ;; Told the run's encoding, the previews come from the rules as the run has them.
                (vizuzi--call text coding (append (list "--list" "--sample-from" "-" "--encoding" name) cursor)
                              'binary))
               (lines (split-string out "\n" t))
               (sample (and lines (string-match "\\`sample\t\\([0-9]+\\)\\'" (car lines))
                            (string-to-number (match-string 1 (pop lines))))))
    (unless (eql status 0)
      (vizuzi--report status errors))
    (cons (and sample (> sample 0) (+ (line-number-at-pos beg) sample -1))
          (mapcar #'vizuzi--parse-rule lines))))

(defun vizuzi--parse-rule (line)
  "One LINE of `muro-host --list': N, label, operation, format, [result].
LINE is bytes, its fields UTF-8 with their escapes.  A rule whose run
failed has an empty result and a sixth field that says how, which stands
for the result.  Returns (NUMBER LABEL PREVIEW)."
  (let ((fields (mapcar #'vizuzi--unescape (split-string line "\t"))))
    (list (string-to-number (nth 0 fields))
          (or (nth 1 fields) "")
          (or (nth 5 fields) (nth 4 fields)
              (string-trim (concat (nth 2 fields) "  " (nth 3 fields)))))))

(defun vizuzi--unescape (field)
  "FIELD, bytes of UTF-8 text, with its escapes undone, decoded.
\\t is a tab, \\\\ a backslash and \\xNN the byte NN (\\x1B an Esc,
\\xC2\\x9B the two bytes of a C1 control); Emacs shows a control
character as ^[ or \\233, never raw."
  (with-temp-buffer
    (set-buffer-multibyte nil)
    (insert field)
    (goto-char (point-min))
    (while (re-search-forward "\\\\\\(?:x\\([0-9A-Fa-f][0-9A-Fa-f]\\)\\|\\(.\\)\\)" nil t)
      (replace-match (cond ((match-beginning 1) (unibyte-string (string-to-number (match-string 1) 16)))
                           ((equal (match-string 2) "t") "\t")
                           (t (match-string 2)))
                     t t))
    (decode-coding-string (buffer-string) 'utf-8)))

(provide 'vizuzi)
;;; vizuzi.el ends here
