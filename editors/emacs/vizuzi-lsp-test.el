;;; vizuzi-lsp-test.el --- eglot against the real muro-host --lsp  -*- lexical-binding: t -*-

;; Run as: emacs -Q -batch -l vizuzi-lsp-test.el RESULTS
;; eglot starts `muro-host --lsp' through the `eglot-server-programs'
;; entry that docs/editors.md gives.  Each case works in a buffer of its
;; own and writes what came of it to a file of the folder RESULTS, which
;; the test then compares with editors/vim/test/lsp_expected/:
;;   utf8.txt        a UTF-8 buffer, characters outside the BMP among them;
;;   shift_jis.txt   the bytes of a Shift-JIS file saved after the action,
;;                   its last line without a line break;
;;   stale_edit.txt  the buffer edited between the request and the apply;
;;   diagnostics.txt a rule file's problem seen, then cleared once fixed;
;;   long_range.txt  4,000 lines converted by one action.
;; Exits non-zero when a step fails.

;;; Code:

;; Debian's packaged eglot (elpa-eglot) and what it needs, which -Q does
;; not load.
(add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa")
(package-initialize)
(require 'eglot)
(require 'flymake)
(require 'cl-lib)

(defvar vizuzi-lsp-test--results
  (file-name-as-directory (expand-file-name (car command-line-args-left))))
(defvar vizuzi-lsp-test--dir (file-name-as-directory (make-temp-file "vizuzi-eglot" t)))

(defun vizuzi-lsp-test--fail (why)
  (message "vizuzi-lsp-test: %s" why)
  (kill-emacs 1))

(defun vizuzi-lsp-test--write-result (name text)
  "Write TEXT, in UTF-8, to the result file NAME."
  (let ((coding-system-for-write 'utf-8-unix))
    (write-region text nil (concat vizuzi-lsp-test--results name))))

(defun vizuzi-lsp-test--open (name &optional text)
  "Visit NAME in the test's folder; TEXT, when given, is typed into it."
  (find-file (concat vizuzi-lsp-test--dir name))
  (when text (insert text))
  (unless (eglot-current-server) (vizuzi-lsp-test--fail (format "no server for %s" name))))

(defun vizuzi-lsp-test--apply (wanted &optional meanwhile)
  "Apply the code action titled WANTED over the whole buffer, chosen
as from the keyboard.  MEANWHILE, a function, runs after the actions
came and before the choice is applied."
  (let (offered)
    (cl-letf (((symbol-function 'completing-read)
               (lambda (_prompt collection &rest _)
                 (setq offered (mapcar (lambda (c) (if (consp c) (car c) c)) collection))
                 (when meanwhile (funcall meanwhile))
                 wanted)))
      ;; As from the keyboard, so the choice is read with completing-read.
      (let ((last-nonmenu-event ?a))
        (unwind-protect (eglot-code-actions (point-min) (point-max) nil t)
          (unless (member wanted offered)
            (vizuzi-lsp-test--fail (format "no action %S among %S" wanted offered))))))))

(defun vizuzi-lsp-test--wait-for (what test)
  "Take in the server's messages until TEST gives non-nil, or fail
after 10 s, saying WHAT was awaited."
  (let ((deadline (+ (float-time) 10)))
    (while (and (not (funcall test)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (or (funcall test) (vizuzi-lsp-test--fail (format "waited in vain for %s" what)))))

(let ((coding-system-for-write 'utf-8-unix))
  (with-temp-file (concat vizuzi-lsp-test--dir "rules.cfg")
    (insert "cm → inch\t/2.54\t%.2f in\nhalve\t/0\ndouble\t*2\t%.0f\n")))
;; Emacs visits a *.cfg file in a conf-mode variant chosen from its text:
;; the server manages those buffers too, for a rule file's diagnostics.
(add-to-list 'eglot-server-programs
             '((text-mode conf-space-mode conf-windows-mode conf-unix-mode)
               . ("muro-host" "--lsp" :initializationOptions (:rules "rules.cfg"))))

;; A UTF-8 buffer: the edit's columns in UTF-16 units past "𝟘".
(find-file (concat vizuzi-lsp-test--dir "doc.txt"))
(insert "lengths\n120\n日本 text\n240\n250 𝟘\n")
(condition-case err
    (apply #'eglot (eglot--guess-contact))
  (error (vizuzi-lsp-test--fail (format "eglot did not connect: %S" err))))
(unless (eglot-current-server) (vizuzi-lsp-test--fail "no server for the buffer"))
(vizuzi-lsp-test--apply "cm → inch: 120 → 47.24 in")
(vizuzi-lsp-test--write-result "utf8.txt" (buffer-string))

;; A Shift-JIS file decoded on reading and written back in Shift-JIS: its
;; Japanese heading must come back byte for byte, and its last line, which
;; has no line break, must get none.
(let ((path (concat vizuzi-lsp-test--dir "sjis.txt")))
  (let ((coding-system-for-write 'no-conversion))
    (write-region "\x8c\xa9\x90\xcf\x8f\x91 (cm)\n120\n\x92\xb7\x82\xb3 45\n240" nil path))
  (let ((coding-system-for-read 'cp932))
    (vizuzi-lsp-test--open "sjis.txt"))
  (unless (equal (buffer-substring (point-min) (line-end-position)) "見積書 (cm)")
    (vizuzi-lsp-test--fail (format "the Shift-JIS file was not decoded: %S" (buffer-string))))
  (setq-local require-final-newline nil)
  (vizuzi-lsp-test--apply "cm → inch: 120 → 47.24 in")
  (save-buffer)
  (copy-file path (concat vizuzi-lsp-test--results "shift_jis.txt") t))

;; The user types a line while the pick is pending: the action's edit,
;; for the version before it, is refused ("Edits on ... require version
;; N, you have M") and the buffer stays as the user left it.
(vizuzi-lsp-test--open "stale.txt" "lengths\n120\n240\n")
(let ((doc (current-buffer)) refusal)
  (condition-case err
      (vizuzi-lsp-test--apply "cm → inch: 120 → 47.24 in"
                              (lambda ()
                                (with-current-buffer doc
                                  (goto-char (point-min))
                                  (insert "typed meanwhile\n"))))
    (error (setq refusal (error-message-string err))))
  (unless (and refusal (string-match-p "require version" refusal))
    (vizuzi-lsp-test--fail (format "the stale edit was not refused: %S" refusal)))
  (vizuzi-lsp-test--write-result "stale_edit.txt" (buffer-string)))

;; A rule file opened with a problem: the diagnostic in flymake's own
;; store, and none once the line is fixed in the buffer.
(let ((coding-system-for-write 'utf-8-unix))
  (write-region "; lengths\ncm → inch\t/0\t%.2f in\n" nil (concat vizuzi-lsp-test--dir "units.cfg")))
(vizuzi-lsp-test--open "units.cfg")
;; flymake starts its backends from the command loop, which batch Emacs
;; never enters.
(flymake-start)
(let ((shown (lambda ()
               (mapcar (lambda (d)
                         (format "line %d %s: %s" (line-number-at-pos (flymake-diagnostic-beg d))
                                 (pcase (flymake-diagnostic-type d)
                                   ('eglot-error "error") ('eglot-warning "warning") (_ "information"))
                                 (string-remove-prefix "muro-host: " (flymake-diagnostic-text d))))
                       (flymake-diagnostics))))
      seen)
  (vizuzi-lsp-test--wait-for "the rule file's diagnostic" shown)
  (setq seen (mapcar (lambda (line) (concat "opened: " line "\n")) (funcall shown)))
  (goto-char (point-min))
  (forward-line 1)
  (delete-region (point) (line-end-position))
  (insert "cm → inch\t/2.54\t%.2f in")
  ;; The change goes to the server after a pause at the keyboard, on an
  ;; idle timer, which batch Emacs never runs by itself.
  (timer-event-handler eglot--change-idle-timer)
  (vizuzi-lsp-test--wait-for "the diagnostic to clear" (lambda () (null (funcall shown))))
  (vizuzi-lsp-test--write-result "diagnostics.txt" (apply #'concat (append seen '("fixed: no diagnostics\n")))))

;; 4,000 numeric lines converted by one action, the last one too.
(vizuzi-lsp-test--open "long.txt" (mapconcat #'number-to-string (number-sequence 1 4000) "\n"))
(vizuzi-lsp-test--apply "double: 1 → 2")
(let* ((lines (split-string (buffer-string) "\n"))
       (wrong (cl-loop for line in lines for i from 1
                       unless (equal line (number-to-string (* 2 i))) return (format "line %d is %s" i line))))
  (vizuzi-lsp-test--write-result
   "long_range.txt"
   (concat (or wrong (format "%d lines, each doubled; the last: %s" (length lines) (car (last lines)))) "\n")))

(eglot-shutdown (eglot-current-server))
(dolist (buffer (buffer-list)) (with-current-buffer buffer (set-buffer-modified-p nil)))
(kill-emacs 0)

;;; vizuzi-lsp-test.el ends here
