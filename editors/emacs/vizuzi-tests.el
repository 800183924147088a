;;; vizuzi-tests.el --- Tests of vizuzi.el  -*- lexical-binding: t; -*-

;;; Commentary:

;; Run with the muro-host found on PATH (or `vizuzi-muro-host-program'):
;;
;;   emacs -Q -batch -L . -l ert -l vizuzi.el -l vizuzi-tests.el \
;;         -f ert-run-tests-batch-and-exit

;;; Code:

(require 'ert)
(require 'cl-lib)
(require 'vizuzi)

(defun vizuzi-test--write (file lines coding)
  "Write LINES to FILE in CODING, each ending in a newline."
  (let ((coding-system-for-write coding))
    (write-region (mapconcat (lambda (line) (concat line "\n")) lines "") nil file nil 'silent)))

(defmacro vizuzi-test-with-rules (spec &rest body)
  "Run BODY in a fresh folder holding a rule file.
SPEC is (DIR LINES [CODING]): DIR, unless nil, is bound to the folder; the
rule file of LINES is written in CODING (UTF-8 by default) and
`vizuzi-rules-file' names it."
  (declare (indent 1))
  (pcase-let ((`(,dir ,lines ,coding) spec)
              (folder (make-symbol "folder")))
    `(let* ((,folder (make-temp-file "vizuzi-test" t))
            (vizuzi-rules-file (expand-file-name "rules.cfg" ,folder)))
       (unwind-protect
           (let ,(and dir `((,dir ,folder)))
             (vizuzi-test--write vizuzi-rules-file ,lines (or ,coding 'utf-8-unix))
             ,@body)
         (delete-directory ,folder t)))))

(defmacro vizuzi-test-with-text (text &rest body)
  "Run BODY in a buffer holding TEXT, with undo on and point at its start."
  (declare (indent 1))
  `(with-temp-buffer
     (buffer-enable-undo)
     (insert ,text)
     (goto-char (point-min))
     (undo-boundary)
     (set-buffer-modified-p nil)
     ,@body))

(defun vizuzi-test--line-start (n)
  "The position of the start of line N."
  (save-excursion (goto-char (point-min)) (forward-line (1- n)) (point)))

(defun vizuzi-test--last-message ()
  (with-current-buffer (messages-buffer)
    (goto-char (point-max))
    (skip-chars-backward "\n")
    (buffer-substring-no-properties (line-beginning-position) (point))))

(defun vizuzi-test--error-message (form-thunk)
  "The message of the `user-error' that calling FORM-THUNK signals."
  (error-message-string (should-error (funcall form-thunk) :type 'user-error)))

(defconst vizuzi-test--double-halve '("double\t*2\t%g" "halve\t/2\t%g"))

(ert-deftest vizuzi-test-a-region-and-the-whole-buffer-with-a-rule-number ()
  (vizuzi-test-with-rules (nil vizuzi-test--double-halve)
    (vizuzi-test-with-text "title\n12\n  3,000 cm\nnote\n7"
      (goto-char (+ (vizuzi-test--line-start 3) 3))
      ;; The region ends at the start of line 5, so line 5 is not in it.
      (vizuzi-region (vizuzi-test--line-start 2) (vizuzi-test--line-start 5) 1)
      (should (equal (buffer-string) "title\n24\n6000\nnote\n7"))
      (should (= (line-number-at-pos) 3))
      (should (equal (vizuzi-test--last-message) "muro-host: rule 1 (double): 2 of 2 numeric lines changed"))
      ;; The last line has no newline, and gets none.
      (vizuzi-buffer 2)
      (should (equal (buffer-string) "title\n12\n3000\nnote\n3.5"))
      ;; Interactively, a numeric prefix argument gives the rule.
      (let ((current-prefix-arg 2))
        (call-interactively #'vizuzi-buffer))
      (should (equal (buffer-string) "title\n6\n1500\nnote\n1.75")))))

(ert-deftest vizuzi-test-one-undo-takes-the-conversion-back ()
  (vizuzi-test-with-rules (nil vizuzi-test--double-halve)
    (vizuzi-test-with-text "12\nx\n-3\n"
      (vizuzi-buffer 1)
      (should (equal (buffer-string) "24\nx\n-6\n"))
      (undo-boundary)
      (undo)
      (should (equal (buffer-string) "12\nx\n-3\n")))))

;; A region whose least change takes too long to find is replaced whole:
;; the text as the rule leaves it, point on its line and column (inside the
;; region, or at the start of the line after it), one undo.
(ert-deftest vizuzi-test-a-region-past-the-time-bound-is-replaced-whole ()
  (vizuzi-test-with-rules (nil vizuzi-test--double-halve)
    (pcase-dolist (`(,line ,column) '((3 4) (4 0)))
      (vizuzi-test-with-text "title\n12\n  3,000 cm\nnote\n"
        (let ((vizuzi--replace-max-seconds 0))
          (goto-char (+ (vizuzi-test--line-start line) column))
          (vizuzi-region (vizuzi-test--line-start 2) (vizuzi-test--line-start 4) 1)
          (should (equal (buffer-string) "title\n24\n6000\nnote\n"))
          (should (equal (list (line-number-at-pos) (current-column)) (list line column)))
          (undo-boundary)
          (undo)
          (should (equal (buffer-string) "title\n12\n  3,000 cm\nnote\n")))))))

(defun vizuzi-test--pick (answer command)
  "Call COMMAND interactively, `completing-read' answering ANSWER.
Returns what the list showed, the prompt and each candidate with its
annotation, and the message of the `user-error' signalled, or nil."
  (let (shown said)
    (cl-letf (((symbol-function 'completing-read)
               (lambda (prompt collection &rest _)
                 (let* ((metadata (completion-metadata "" collection nil))
                        (annotate (completion-metadata-get metadata 'annotation-function)))
                   (setq shown (cons prompt (mapcar (lambda (c) (concat c (funcall annotate c)))
                                                    (all-completions "" collection))))
                   answer))))
      (condition-case err
          (call-interactively command)
        (user-error (setq said (error-message-string err)))))
    (list shown said)))

(ert-deftest vizuzi-test-the-rule-chosen-from-the-list-with-its-previews ()
  (vizuzi-test-with-rules (nil vizuzi-test--double-halve)
    (vizuzi-test-with-text "title\n12\n  3,000 cm\n"
      (goto-char (vizuzi-test--line-start 3))
      (should (equal (vizuzi-test--pick "2 halve" #'vizuzi-region)
                     '(("Vizuzi rule (preview: line 3): " "1 double  6000" "2 halve   1500") nil)))
      (should (equal (buffer-string) "title\n6\n1500\n")))
    ;; The previews come from the first numeric line when point's is not
    ;; one; a list left without a choice changes nothing.
    (vizuzi-test-with-text "title\n12\n  3,000 cm\n"
      (should (equal (vizuzi-test--pick "" #'vizuzi-region)
                     '(("Vizuzi rule (preview: line 2): " "1 double  24" "2 halve   6")
                       "Vizuzi: no rule chosen")))
      (should (equal (buffer-string) "title\n12\n  3,000 cm\n"))
      (should-not (buffer-modified-p)))))

;; muro-host chooses the line to preview from the lines the run would
;; convert, as its own pick-list does; the prompt names it as the buffer's.
(ert-deftest vizuzi-test-the-sample-line-comes-from-muro-host ()
  (vizuzi-test-with-rules (nil vizuzi-test--double-halve)
    (pcase-dolist (`(,first ,last ,at ,shown)
                   '((3 6 3 ("Vizuzi rule (preview: line 4): " "1 double  6000" "2 halve   1500"))
                     (3 7 6 ("Vizuzi rule (preview: line 6): " "1 double  -14" "2 halve   -3.5"))
                     (4 7 2 ("Vizuzi rule (preview: line 4): " "1 double  6000" "2 halve   1500"))
                     (5 6 5 ("Vizuzi rule: " "1 double  *2  %g" "2 halve   /2  %g"))))
      (vizuzi-test-with-text "title\n12\nx\n  3,000 cm\nnote\n-7\n"
        (goto-char (vizuzi-test--line-start at))
        ;; The lines FIRST to LAST - 1, with point on line AT, which a
        ;; region, ending at point, cannot give.
        (cl-letf (((symbol-function 'vizuzi--region-or-buffer)
                   (lambda () (list (vizuzi-test--line-start first) (vizuzi-test--line-start last) nil))))
          (should (equal (vizuzi-test--pick "" #'vizuzi-region)
                         (list shown "Vizuzi: no rule chosen"))))
        (should (equal (buffer-string) "title\n12\nx\n  3,000 cm\nnote\n-7\n")))))
  ;; A line longer than a run takes: muro-host refuses the text before any
  ;; list, as the run would, and says why.
  (vizuzi-test-with-rules (nil vizuzi-test--double-halve)
    (vizuzi-test-with-text (concat "12\n" (make-string 2048 ?7) "\n")
      (cl-letf (((symbol-function 'completing-read)
                 (lambda (&rest _) (ert-fail "a list was shown"))))
        (should (string-match-p "\\`muro-host: standard input:2: line of 2048 bytes is too long"
                                (vizuzi-test--error-message
                                 (lambda () (call-interactively #'vizuzi-buffer)))))))))

;; --list writes a control character in a label as \xNN; the list shows the
;; character itself (Emacs draws it as ^[ or \233), a tab and a backslash too.
(ert-deftest vizuzi-test-a-control-character-in-a-label-is-decoded ()
  (vizuzi-test-with-rules (nil '("esc\e[2J\t*2\t%g" "c1\u009b\t/2\t%g" "back\\slash\t*1\t%g\ttab"))
    (vizuzi-test-with-text "12\n"
      (should (equal (car (vizuzi-test--pick "" #'vizuzi-region))
                     '("Vizuzi rule (preview: line 1): " "1 esc\e[2J    24" "2 c1\u009b      6"
                       "3 back\\slash  12\ttab"))))))

;; A rule whose preview cannot be made shows how it failed, not a blank:
;; muro-host runs a program that crashes.
(ert-deftest vizuzi-test-a-preview-that-fails-says-how ()
  (vizuzi-test-with-rules (dir vizuzi-test--double-halve)
    (let ((crash (expand-file-name "crash" dir))
          (host (expand-file-name "host" dir)))
      (vizuzi-test--write crash '("#!/bin/sh" "kill -SEGV $$") 'utf-8-unix)
      (vizuzi-test--write host (list "#!/bin/sh" (format "exec muro-host --program '%s' \"$@\"" crash))
                          'utf-8-unix)
      (set-file-modes crash #o755)
      (set-file-modes host #o755)
      (let ((vizuzi-muro-host-program host))
        (vizuzi-test-with-text "title\n12\n"
          (should (equal (vizuzi-test--pick "" #'vizuzi-region)
                         '(("Vizuzi rule (preview: line 2): " "1 double  failed: killed by SIGSEGV"
                            "2 halve   failed: killed by SIGSEGV")
                           "Vizuzi: no rule chosen")))
          (should (equal (buffer-string) "title\n12\n")))))))

(ert-deftest vizuzi-test-a-failed-run-leaves-the-buffer-and-says-why ()
  (vizuzi-test-with-rules (dir vizuzi-test--double-halve)
    (let ((vizuzi-rules-file (expand-file-name "missing.cfg" dir)))
      (vizuzi-test-with-text "12\nx\n"
        (should (string-match-p "\\`muro-host: .*missing\\.cfg"
                                (vizuzi-test--error-message (lambda () (vizuzi-buffer 1)))))
        (should (equal (buffer-string) "12\nx\n"))
        (should-not (buffer-modified-p))
        ;; No list to pick from either.
        (cl-letf (((symbol-function 'completing-read)
                   (lambda (&rest _) (ert-fail "a list was shown"))))
          (should (string-match-p "\\`muro-host: .*missing\\.cfg"
                                  (vizuzi-test--error-message
                                   (lambda () (call-interactively #'vizuzi-region))))))
        (let ((vizuzi-muro-host-program (expand-file-name "no-muro-host" dir)))
          (should (string-match-p "cannot run .*no-muro-host; install muro-host on PATH"
                                  (vizuzi-test--error-message (lambda () (vizuzi-buffer 1))))))
        (should (equal (buffer-string) "12\nx\n"))))))

(ert-deftest vizuzi-test-a-fault-keeps-the-lines-converted-before-it ()
  "muro-host's line names the fault and the buffer's line; point goes there."
  (vizuzi-test-with-rules (nil '("big\t*1e300\t%g" "zero\t/0\t%g"))
    (pcase-dolist (`(,rule ,after ,line ,said)
                   '((1 "head\nx\n2e+300\n1e10\n3\n" 4
                        "rule 1 (big): fault on line 4 (Overflow); 1 of 1 numeric line changed before it")
                     (2 "head\nx\n2\n1e10\n3\n" 3
                        "rule 2 (zero): fault on line 3 (Divide by 0); 0 of 0 numeric lines changed before it")))
      (vizuzi-test-with-text "head\nx\n2\n1e10\n3\n"
        (should (equal (vizuzi-test--error-message
                        (lambda () (vizuzi-region (vizuzi-test--line-start 2) (point-max) rule)))
                       (concat "muro-host: " said)))
        (should (equal (buffer-string) after))
        (should (= (line-number-at-pos) line))))))

(ert-deftest vizuzi-test-lines-that-held-no-number-are-named ()
  "Numeric lines that held no number were rewritten; the message names them."
  (vizuzi-test-with-rules (nil vizuzi-test--double-halve)
    (vizuzi-test-with-text "note\n-\n12\n- 牛乳 2本\nend\n"
      (vizuzi-region (vizuzi-test--line-start 2) (vizuzi-test--line-start 5) 1)
      (should (equal (buffer-string) "note\n-0\n24\n-0\nend\n"))
      (should (equal (vizuzi-test--last-message)
                     (concat "muro-host: rule 1 (double): 3 of 3 numeric lines changed; "
                             "2 lines held no number and were rewritten: 2, 4"))))))

(ert-deftest vizuzi-test-shift-jis-and-utf-8-files-with-a-rule-that-writes-yen ()
  (dolist (coding '(japanese-cp932-unix utf-8-unix))
    (vizuzi-test-with-rules (dir '("ドル → 円\t*150\t%.0f円") coding)
      (let ((file (expand-file-name "prices.txt" dir)))
        (vizuzi-test--write file '("価格" "2" "10 ドル") coding)
        (let ((buffer (let ((coding-system-for-read coding)) (find-file-noselect file))))
          (unwind-protect
              (with-current-buffer buffer
                (vizuzi-buffer 1)
                (should (equal (buffer-string) "価格\n300円\n1500円\n"))
                (save-buffer)
                (should (equal (with-temp-buffer
                                 (set-buffer-multibyte nil)
                                 (insert-file-contents-literally file)
                                 (buffer-string))
                               (encode-coding-string "価格\n300円\n1500円\n" coding))))
            (kill-buffer buffer)))))))

(defconst vizuzi-test--bundled-rules
  (expand-file-name "../../examples/vizuzi.cfg"
                    (file-name-directory (or load-file-name buffer-file-name)))
  "The bundled rule file, in Shift-JIS.")

(ert-deftest vizuzi-test-a-rule-file-in-another-encoding-is-carried-over ()
  ;; The bundled rules are Shift-JIS: a UTF-8 buffer gets 坪 in UTF-8.
  (let ((vizuzi-rules-file vizuzi-test--bundled-rules))
    (vizuzi-test-with-text "広さ\n120\n"
      (setq buffer-file-coding-system 'utf-8-unix)
      (vizuzi-buffer 6)
      (should (equal (buffer-string) "広さ\n36.30 坪\n"))))
  ;; UTF-8 rules for a cp932 buffer: 円 in cp932.
  (vizuzi-test-with-rules (nil '("ドル → 円\t*150\t%.0f円") 'utf-8-unix)
    (vizuzi-test-with-text "価格\n2\n"
      (setq buffer-file-coding-system 'japanese-cp932-unix)
      (vizuzi-buffer 1)
      (should (equal (buffer-string) "価格\n300円\n"))
      ;; A character that the buffer's coding system cannot encode is not sent.
      (goto-char (point-max))
      (insert "2 é\n")
      (should (string-match-p "\\`Vizuzi: line 3 holds a character that japanese-cp932-unix cannot encode"
                              (vizuzi-test--error-message (lambda () (vizuzi-buffer 1)))))
      (should (equal (buffer-string) "価格\n300円\n2 é\n")))))

(ert-deftest vizuzi-test-the-diff-goes-to-a-diff-mode-buffer ()
  (vizuzi-test-with-rules (nil vizuzi-test--double-halve)
    (vizuzi-test-with-text "title\n12\n  3,000 cm\nnote\n7\n"
      (rename-buffer "prices" t)
      (let ((diff (vizuzi-diff (vizuzi-test--line-start 2) (vizuzi-test--line-start 5) 1))
            (name (buffer-name)))
        (should (equal (buffer-string) "title\n12\n  3,000 cm\nnote\n7\n"))
        (should-not (buffer-modified-p))
        (with-current-buffer diff
          (should (eq major-mode 'diff-mode))
          ;; Named after the buffer and counted from its first line.
          (should (equal (buffer-string)
                         (format "--- %s\n+++ %s\n@@ -2,3 +2,3 @@\n-12\n-  3,000 cm\n+24\n+6000\n note\n"
                                 name name))))
        (kill-buffer diff)))
    ;; A name as it is, spaces and all, and a region far down.
    (vizuzi-test-with-text (mapconcat (lambda (n) (if (zerop (% n 5)) (format "%d\n" n) "x\n"))
                                      (number-sequence 1 20) "")
      (rename-buffer "my 見積.txt" t)
      (let ((diff (vizuzi-diff (vizuzi-test--line-start 12) (vizuzi-test--line-start 17) 2)))
        (with-current-buffer diff
          (should (equal (buffer-string)
                         "--- my 見積.txt\n+++ my 見積.txt\n@@ -12,5 +12,5 @@\n x\n x\n x\n-15\n+7.5\n x\n")))
        (kill-buffer diff)))))

;; muro-host's messages name its options (--rules FILE, --program PATH) and
;; its filter mode; the package's say what to set in Emacs, and a rule
;; number past the list says how many there are.
(ert-deftest vizuzi-test-messages-name-the-packages-options ()
  (vizuzi-test-with-rules (dir vizuzi-test--double-halve)
    (vizuzi-test-with-text "12\nx\n"
      (let ((process-environment (cons (concat "XDG_CONFIG_HOME=" dir "/config") process-environment))
            (vizuzi-rules-file nil))
        (make-directory (expand-file-name "config/vizuzi/vizuzi.cfg" dir) t)
        (should (equal (vizuzi-test--error-message (lambda () (vizuzi-buffer 1)))
                       (format-message (concat "muro-host: your own rule file %s/config/vizuzi/vizuzi.cfg: is a "
                                               "folder; put a rule file there, or set `vizuzi-rules-file'; "
                                               "the buffer is left as it was")
                                       dir))))
      (let ((vizuzi-program (expand-file-name "no-vizuzi" dir)))
        (should (string-match-p (concat "\\`muro-host: cannot start .*/no-vizuzi: .*"
                                        (regexp-quote (format-message " (build vizuzi, or set `vizuzi-program');")))
                                (vizuzi-test--error-message (lambda () (vizuzi-buffer 1))))))
      (should (equal (vizuzi-test--error-message (lambda () (vizuzi-region (point-min) (point-max) 9)))
                     "muro-host: no rule 9 (there are 2); the buffer is left as it was"))
      (should (string-prefix-p "muro-host: no rule 9 (there are 2);"
                               (vizuzi-test--error-message (lambda () (vizuzi-diff (point-min) (point-max) 9)))))
      (should (equal (buffer-string) "12\nx\n"))))
  ;; A rule in UTF-8 that Shift-JIS has no character for, in a Shift-JIS buffer.
  (vizuzi-test-with-rules (nil '("euro\t*150\t%.0f€") 'utf-8-unix)
    (vizuzi-test-with-text "2\n"
      (setq buffer-file-coding-system 'japanese-cp932-unix)
      (should (string-suffix-p (format-message (concat "pick another rule, or set `vizuzi-rules-file' to a rule file "
                                                       "in Shift-JIS; the buffer is left as it was"))
                               (vizuzi-test--error-message (lambda () (vizuzi-buffer 1))))))))

;; The real minibuffer, typed into: a rule's number alone and RET picks
;; that rule, also where another rule's number begins with it (1 and 10).
(ert-deftest vizuzi-test-a-rules-number-alone-picks-it ()
  (vizuzi-test-with-rules (nil (mapcar (lambda (n) (format "times %d\t*%d\t%%g" (1+ n) (1+ n)))
                                       (number-sequence 1 11)))
    (pcase-dolist (`(,typed ,after) '(("1" "6\n") ("10" "33\n") ("1 times 2" "6\n") ("11" "36\n")))
      (vizuzi-test-with-text "3\n"
        (switch-to-buffer (current-buffer))
        (execute-kbd-macro (kbd (concat "M-x vizuzi-buffer RET " (replace-regexp-in-string " " " SPC " typed)
                                        " RET")))
        (should (equal (list typed (buffer-string)) (list typed after)))))))

;; The diff is shown from its top: point on its first line, in a window
;; that starts there, also one that showed an earlier diff scrolled down.
(ert-deftest vizuzi-test-the-diff-opens-at-its-top ()
  (vizuzi-test-with-rules (nil vizuzi-test--double-halve)
    (vizuzi-test-with-text (mapconcat #'number-to-string (number-sequence 1 80) "\n")
      (rename-buffer "numbers" t)
      (switch-to-buffer (current-buffer))
      (dotimes (_ 2)
        (let* ((diff (vizuzi-diff (point-min) (point-max) 1))
               (window (get-buffer-window diff)))
          (should window)
          (with-current-buffer diff
            (should (equal (list (point) (line-number-at-pos) (thing-at-point 'line t))
                           (list 1 1 "--- numbers\n"))))
          (should (equal (list (window-point window) (window-start window)) '(1 1)))
          (set-window-point window (with-current-buffer diff (point-max)))
          (set-window-start window (with-current-buffer diff (- (point-max) 10)))))
      (kill-buffer "*vizuzi-diff*"))))

(provide 'vizuzi-tests)
;;; vizuzi-tests.el ends here
