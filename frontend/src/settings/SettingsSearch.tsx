// The settings search field with its result list and keyboard moves.
import { ChevronRight, Search, X } from "lucide-react";
import { useRef, useState } from "react";
import type { Preferences } from "../foundation/types";
import { currentSettingValue, searchSettings, type SettingsSearchEntry } from "./settingsSearch";
import { tabLabel } from "./settingsTabs";

export interface SettingsSearchProps {
  preferences: Preferences;
  onOpen: (entry: SettingsSearchEntry) => void;
}

export function SettingsSearch({ preferences, onOpen }: SettingsSearchProps) {
  const [text, setText] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const results = searchSettings(text);
  const searching = text.trim() !== "";

  const buttons = () => Array.from(list.current?.querySelectorAll<HTMLButtonElement>("button.settings-result") ?? []);
  const open = (entry: SettingsSearchEntry) => {
    setText("");
    onOpen(entry);
  };

  const onKey = (event: React.KeyboardEvent) => {
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    if (event.key === "Escape" && text !== "") {
      event.preventDefault();
      event.stopPropagation();
      setText("");
      field.current?.focus();
      return;
    }
    if (results.length === 0 || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const all = buttons();
    const at = all.indexOf(document.activeElement as HTMLButtonElement);
    if (event.key === "Enter" && event.target === field.current) {
      event.preventDefault();
      open(results[0]);
    } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      // The field sits at position -1; moving past either end returns to it.
      let next = at === -1 ? (step === 1 ? 0 : all.length - 1) : at + step;
      if (at !== -1 && (next < 0 || next >= all.length)) next = -1;
      if (next === -1) field.current?.focus();
      else all[next].focus();
    }
  };

  return (
    <div className="settings-search" onKeyDown={onKey}>
      <div className="settings-search-field">
        <Search size={16} aria-hidden="true" />
        <input
          ref={field}
          type="search"
          aria-label="설정 검색"
          maxLength={120}
          placeholder="설정 검색 · RAM, 테마, 저장 공간"
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
        {text !== "" && (
          <button
            type="button"
            className="icon-button"
            aria-label="검색 지우기"
            title="검색 지우기"
            onClick={() => {
              setText("");
              field.current?.focus();
            }}
          >
            <X size={16} aria-hidden="true" />
          </button>
        )}
      </div>
      {searching && (
        <div className="settings-results" role="group" aria-label="설정 검색 결과" ref={list}>
          <p role="status" className="muted">
            {results.length > 0
              ? `설정 ${results.length}개`
              : "검색 결과가 없습니다. 다른 이름이나 RAM·모션·해상도 같은 키워드로 찾아보세요."}
          </p>
          {results.length > 0 && <p className="settings-help">↑ ↓ 이동 · Enter 열기</p>}
          {results.map((entry) => {
            const value = currentSettingValue(entry.id, preferences);
            return (
              <button key={entry.id} type="button" className="settings-result" onClick={() => open(entry)}>
                <span className="settings-result-text">
                  <strong>{entry.title}</strong>
                  <span className="muted">
                    {tabLabel(entry.tab)} · {entry.description}
                  </span>
                </span>
                {value !== undefined && <span className="settings-result-value">{value}</span>}
                <ChevronRight size={16} aria-hidden="true" />
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
