;;; vizuzi.el --- Convert the numbers of a region through Vizuzi's rules  -*- lexical-binding: t; -*-

;; Author: The Vizuzi developers
;; Version: 1.0
;; Package-Requires: ((emacs "28.1"))
;; Keywords: convenience, wp

;; This file is not part of GNU Emacs.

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
;; what the rule makes of the line at point.  From Lisp, give the rule's
;; number (`muro-host --list' prints them):
;;
;;   (vizuzi-region (point-min) (point-max) 2)
;;
;; The text is sent in the buffer's coding system (UTF-8 or Shift-JIS) and
;; read back in it; the rule file must be in the same encoding.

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

(defconst vizuzi--numeric "^ *[0-9-]"
  "A line that muro-host converts: a digit or a minus sign after spaces.")

(defconst vizuzi--sample-limit 2047
  "The longest line, in bytes, that muro-host takes as a sample.")

;;;###autoload
(defun vizuzi-region (start end &optional rule)
  "Convert the numeric lines between START and END with Vizuzi's RULE.
Interactively, the lines of the active region, else of the whole buffer;
a region that ends at the start of a line leaves that line out.  RULE is
the rule's number (interactively, a numeric prefix argument); when nil it
is picked from a list that shows what each rule makes of the line at
point.  The lines that change are replaced as one undo step.  After an
arithmetic fault the lines before it stay converted and the fault is
signalled; after any other failure the buffer is as it was.  The work is
done when the function returns."
  (interactive (vizuzi--region-or-buffer))
  (barf-if-buffer-read-only)
  (pcase-let* ((`(,beg . ,fin) (vizuzi--lines start end))
               (rule (or rule (vizuzi--read-rule beg fin)))
               (`(,status ,text ,errors)
                (vizuzi--pass beg fin (list "--pick" (number-to-string rule) "--summary"))))
    ;; Status 3: the lines before the fault are converted, and they are kept.
    (when (memq status '(0 3))
      (vizuzi--replace beg fin text))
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
               (name (if buffer-file-name (file-name-nondirectory buffer-file-name) (buffer-name)))
               (offset (1- (line-number-at-pos beg)))
               (`(,status ,diff ,errors)
                (vizuzi--pass beg fin (list "--pick" (number-to-string rule) "--diff" "--summary")))
               (buffer nil))
    (when (and (memq status '(0 3)) (not (string-empty-p diff)))
      (setq buffer (get-buffer-create "*vizuzi-diff*"))
      (with-current-buffer buffer
        (let ((inhibit-read-only t))
          (erase-buffer)
          (insert (vizuzi--relabel diff name offset)))
        (diff-mode)
        (set-buffer-modified-p nil)
        (setq buffer-read-only t))
      (display-buffer buffer))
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
The text is sent in the buffer's encoding and the output decoded from it.
Returns (STATUS TEXT ERRORS)."
  (pcase-let* ((`(,coding . ,name) (vizuzi--coding))
               (text (buffer-substring-no-properties beg fin))
               ;; muro-host gets whole lines; a last line without a newline
               ;; gets one there and loses it again here.
               (added (and (not (string-empty-p text)) (not (string-suffix-p "\n" text))))
               (bad (unencodable-char-position beg fin coding)))
    (when bad
      (user-error "Vizuzi: line %d holds a character that %s cannot encode; the buffer is left as it was"
                  (line-number-at-pos bad) coding))
    (pcase-let ((`(,status ,out ,errors)
                 (vizuzi--call (if added (concat text "\n") text) coding
                               (append args (list "--encoding" name "-")))))
      (list status (if (and added (string-suffix-p "\n" out)) (substring out 0 -1) out) errors))))

(defun vizuzi--call (input coding args)
  "Run muro-host with ARGS and the string INPUT on its standard input.
INPUT is encoded in CODING and the output decoded from it.  Returns
\(STATUS OUTPUT ERRORS): the exit status, standard output as a string and
the lines of standard error, which is read apart from the output."
  (let ((program (or (executable-find vizuzi-muro-host-program)
                     (user-error (concat "Vizuzi: cannot run %s; install muro-host on PATH"
                                         " or set `vizuzi-muro-host-program'")
                                 vizuzi-muro-host-program)))
        (rules (and vizuzi-rules-file (list "--rules" (expand-file-name vizuzi-rules-file))))
        (err-file (make-temp-file "vizuzi-err")))
    (unwind-protect
        (with-temp-buffer
          (let* ((coding-system-for-write coding)
                 (coding-system-for-read coding)
                 (status (apply #'call-process-region input nil program nil (list t err-file) nil
                                (append rules args))))
            (list status (buffer-string) (vizuzi--error-lines err-file))))
      (delete-file err-file))))

(defun vizuzi--error-lines (file)
  "The non-empty lines of FILE, read as UTF-8 (vizuzi ends some with CR LF)."
  (with-temp-buffer
    (let ((coding-system-for-read 'utf-8-unix))
      (insert-file-contents file))
    (split-string (buffer-string) "\r?\n" t)))

(defun vizuzi--replace (beg fin text)
  "Make the lines between BEG and FIN read as TEXT, as one undo step.
Only the lines that differ are replaced, so point and markers stay on
their lines.  The lines are compared in place; only the changed ones are
copied out of TEXT."
  (let ((buffer (current-buffer))
        (end (copy-marker fin))
        (case-fold-search nil))
    (with-temp-buffer
      (insert text)
      (let ((new (current-buffer))
            (lines (count-lines (point-min) (point-max)))
            (old-lines (with-current-buffer buffer (count-lines beg fin))))
        (unless (= lines old-lines)
          (error "Vizuzi: muro-host gave back %d lines for %d; the buffer is left as it was"
                 lines old-lines))
        (goto-char (point-min))
        (with-current-buffer buffer
          (vizuzi--one-undo-step
           (lambda ()
             (save-excursion
               (goto-char beg)
               (while (< (point) end)
                 (let ((eol (line-end-position))
                       (from (with-current-buffer new (point)))
                       (to (with-current-buffer new (line-end-position))))
                   (unless (eql 0 (compare-buffer-substrings nil (point) eol new from to))
                     (delete-region (point) eol)
                     (insert (with-current-buffer new (buffer-substring-no-properties from to))))
                   (forward-line 1)
                   (with-current-buffer new (forward-line 1))))))))))
    (set-marker end nil)))

(defun vizuzi--one-undo-step (function)
  "Call FUNCTION, making what it does to the buffer a single undo step.
When FUNCTION fails, what it did is taken back at once."
  (let ((group (prepare-change-group))
        (done nil))
    (unwind-protect
        (progn
          (activate-change-group group)
          (funcall function)
          (setq done t))
      (if (not done)
          (cancel-change-group group)
        (accept-change-group group)
        (undo-amalgamate-change-group group)))))

(defun vizuzi--report (status errors)
  "Show what muro-host said, given its exit STATUS and its ERRORS lines.
After status 0 its end-of-run line goes to the echo area; otherwise the
fault or the error is signalled."
  (if (eql status 0)
      (when errors
        (message "%s" (car (last errors))))
    (user-error "%s" (or (seq-find (lambda (line) (string-prefix-p "Floating point error" line)) errors)
                         (car errors)
                         (format "Vizuzi: muro-host ended with %s"
                                 (if (integerp status) (format "status %d" status) status))))))

(defun vizuzi--read-rule (beg fin)
  "Pick a rule with `completing-read' and return its number.
Each candidate, \"N label\", is annotated with the rule's result on the
sample line of BEG to FIN (see `vizuzi--sample-line')."
  (let* ((sample (vizuzi--sample-line beg fin))
         (rules (or (vizuzi--rules (cadr sample))
                    (user-error "Vizuzi: the rule file holds no rules")))
         (candidates (mapcar (lambda (rule) (cons (format "%d %s" (car rule) (cadr rule)) rule)) rules))
         (width (apply #'max (mapcar (lambda (c) (string-width (car c))) candidates)))
         (annotate (lambda (candidate)
                     (let ((rule (cdr (assoc candidate candidates))))
                       (and rule (concat (make-string (- width (string-width candidate)) ?\s)
                                         "  " (nth 2 rule))))))
         ;; The rules in their own order, whatever the completion style.
         (table (lambda (string predicate action)
                  (if (eq action 'metadata)
                      `(metadata (category . vizuzi-rule)
                                 (annotation-function . ,annotate)
                                 (display-sort-function . identity)
                                 (cycle-sort-function . identity))
                    (complete-with-action action candidates string predicate))))
         (choice (completing-read (if sample
                                      (format "Vizuzi rule (preview: line %d): " (car sample))
                                    "Vizuzi rule: ")
                                  table nil t)))
    (or (cadr (assoc choice candidates))
        (user-error "Vizuzi: no rule chosen"))))

(defun vizuzi--sample-line (beg fin)
  "The line the previews are made on, as (LINE-NUMBER TEXT), or nil.
It is the line at point when that is numeric and between BEG and FIN,
else the first numeric line there; nil when there is none or it is longer
than muro-host takes."
  (save-excursion
    (beginning-of-line)
    (when (or (and (<= beg (point)) (< (point) fin) (looking-at-p vizuzi--numeric))
              (progn (goto-char beg) (re-search-forward vizuzi--numeric fin t)))
      (let ((text (buffer-substring-no-properties (line-beginning-position) (line-end-position))))
        (and (<= (string-bytes text) vizuzi--sample-limit)
             (list (line-number-at-pos) text))))))

(defun vizuzi--rules (sample)
  "The rules as (NUMBER LABEL PREVIEW), from `muro-host --list'.
PREVIEW is the rule's result on the line SAMPLE, the word saying how
the rule's run failed (\"failed: ...\") when it gave none, or its
operation and format when SAMPLE is nil."
  (pcase-let ((`(,status ,out ,errors)
               (vizuzi--call "" 'utf-8-unix (append '("--list") (and sample (list "--sample" sample))))))
    (unless (eql status 0)
      (vizuzi--report status errors))
    (mapcar #'vizuzi--parse-rule (split-string out "\n" t))))

(defun vizuzi--parse-rule (line)
  "One LINE of `muro-host --list': N, label, operation, format, [result].
A rule whose run failed has an empty result and a sixth field that says
how, which stands for the result.  Returns (NUMBER LABEL PREVIEW)."
  (let ((fields (mapcar #'vizuzi--unescape (split-string line "\t"))))
    (list (string-to-number (nth 0 fields))
          (or (nth 1 fields) "")
          (or (nth 5 fields) (nth 4 fields)
              (string-trim (concat (nth 2 fields) "  " (nth 3 fields)))))))

(defun vizuzi--unescape (field)
  "FIELD with its \\t turned into a tab and its \\\\ into a backslash."
  (replace-regexp-in-string "\\\\\\(.\\)"
                            (lambda (match)
                              (if (equal (match-string 1 match) "t") "\t" (match-string 1 match)))
                            field t t))

(defun vizuzi--relabel (diff name offset)
  "DIFF with the text named NAME and its hunks moved down OFFSET lines.
muro-host names the text \"-\" and counts from the region's first line."
  (with-temp-buffer
    (insert diff)
    (goto-char (point-min))
    (when (looking-at "--- -\n\\+\\+\\+ -\n")
      (replace-match (format "--- %s\n+++ %s\n" name name) t t))
    (while (re-search-forward "^@@ -\\([0-9]+\\)\\(,[0-9]+\\)? \\+\\([0-9]+\\)\\(,[0-9]+\\)? @@" nil t)
      (replace-match (format "@@ -%d%s +%d%s @@"
                             (+ offset (string-to-number (match-string 1))) (or (match-string 2) "")
                             (+ offset (string-to-number (match-string 3))) (or (match-string 4) ""))
                     t t))
    (buffer-string)))

(provide 'vizuzi)
;;; vizuzi.el ends here
