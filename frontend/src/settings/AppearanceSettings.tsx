// The appearance block of the settings tab "화면과 테마": colour mode, the accent picker
// 브이팔레트, motion and the design themes. Every choice is saved at once.
import { Check, Monitor, Moon, Play, Sun } from "lucide-react";
import { useEffect, useState } from "react";
import { deriveAccentColors, isAccentColor } from "../foundation/appearance";
import type { Preferences } from "../foundation/types";

export const themes = [
  { theme: "forest", name: "클래식", description: "눈이 편한 회색과 차분한 강조색" },
  { theme: "conversation", name: "컨버세이션", description: "명료한 정보 위계와 편안한 대화형 작업 공간" },
  { theme: "studio", name: "스튜디오", description: "절제된 색과 넓은 작업 공간" },
  { theme: "arcade", name: "아케이드", description: "각진 블록과 경쾌한 강조색" },
] as const;

export const accentPresets = [
  { name: "비취", color: "#128663" },
  { name: "바다", color: "#1685cc" },
  { name: "남색", color: "#5555cf" },
  { name: "자두", color: "#9950b5" },
  { name: "산호", color: "#d34c5a" },
  { name: "호박", color: "#d78c19" },
] as const;

const colorModes = [
  { mode: "system", label: "시스템 설정", icon: Monitor },
  { mode: "light", label: "라이트 모드", icon: Sun },
  { mode: "dark", label: "다크 모드", icon: Moon },
] as const;

const motionOptions = [
  { value: "full", label: "켜기 · 부드러운 화면 전환" },
  { value: "system", label: "시스템 설정 따르기" },
  { value: "reduced", label: "줄이기 · 빠른 전환" },
] as const;

export interface AppearanceSettingsProps {
  preferences: Preferences;
  savePreferences: (next: Preferences) => void;
  disabled?: boolean;
}

export function AppearanceSettings({ preferences, savePreferences, disabled }: AppearanceSettingsProps) {
  const save = (change: Partial<Preferences>) => savePreferences({ ...preferences, ...change });
  const dark =
    preferences.color_mode === "dark" ||
    (preferences.color_mode === "system" && document.documentElement.dataset.mode === "dark");
  return (
    <div className="appearance-settings">
      <p className="settings-help">보기 편한 밝기와 원하는 분위기를 선택하세요. 선택한 설정은 자동으로 저장됩니다.</p>

      <section className="settings-block">
        <h3 id="color-mode-title">화면 모드</h3>
        <div className="segmented" role="group" aria-labelledby="color-mode-title" data-setting="color">
          {colorModes.map(({ mode, label, icon: Icon }) => {
            const current = preferences.color_mode === mode;
            return (
              <button
                key={mode}
                type="button"
                aria-pressed={current}
                disabled={disabled}
                onClick={() => save({ color_mode: mode })}
              >
                <Icon size={16} aria-hidden="true" />
                {label}
                {current && <Check size={14} className="check" aria-hidden="true" />}
              </button>
            );
          })}
        </div>
      </section>

      <AccentPicker
        value={preferences.accent_color}
        dark={dark}
        disabled={disabled}
        onChange={(accent_color) => save({ accent_color })}
      />

      <section className="settings-block">
        <label className="field" data-setting="motion">
          <span className="field-label">애니메이션</span>
          <select
            value={preferences.motion_mode ?? "system"}
            disabled={disabled}
            onChange={(event) => save({ motion_mode: event.target.value })}
          >
            {motionOptions.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        </label>
        <p className="settings-help">
          시스템 애니메이션이 꺼져 있어도 ‘켜기’를 선택하면 이 런처에서만 움직임을 표시합니다.
        </p>
      </section>

      <section className="settings-block">
        <h3 id="theme-title">디자인 테마</h3>
        <div className="theme-grid" role="group" aria-labelledby="theme-title" data-setting="theme">
          {themes.map(({ theme, name, description }) => {
            const current = preferences.theme === theme;
            return (
              <button
                key={theme}
                type="button"
                className={`theme-option ${theme}`}
                aria-pressed={current}
                disabled={disabled}
                onClick={() => save({ theme })}
              >
                <span className="theme-preview" aria-hidden="true">
                  <span className="preview-sidebar" />
                  <span className="preview-panel">
                    <span className="preview-accent" />
                  </span>
                </span>
                <span className="theme-text">
                  <strong>{name}</strong>
                  <span>{description}</span>
                </span>
                {current && <Check size={16} className="check" aria-hidden="true" />}
              </button>
            );
          })}
        </div>
      </section>
    </div>
  );
}

export interface AccentPickerProps {
  value: string | null | undefined;
  onChange: (color: string | null) => void;
  dark: boolean;
  disabled?: boolean;
}

export function AccentPicker({ value, onChange, dark, disabled }: AccentPickerProps) {
  const current = isAccentColor(value) ? value.toUpperCase() : "";
  const [typed, setTyped] = useState(current);
  useEffect(() => setTyped(current), [current]);

  const candidate = typed.startsWith("#") ? typed : `#${typed}`;
  const valid = isAccentColor(candidate);
  const applicable = valid && candidate.toUpperCase() !== current;
  const wrong = typed !== "" && !valid;

  const choose = (color: string | null) => {
    const next = color ? color.toUpperCase() : "";
    setTyped(next);
    if (next !== current) onChange(next || null);
  };

  const previewStyle = valid
    ? (() => {
        const colors = deriveAccentColors(candidate);
        return dark ? { background: colors.night, color: "#000" } : { background: colors.day, color: "#fff" };
      })()
    : undefined;

  return (
    <fieldset className="settings-block accent-picker" data-setting="accent" disabled={disabled}>
      <legend>브이팔레트 · 강조색</legend>
      <div className="accent-swatches">
        {accentPresets.map(({ name, color }) => {
          const pressed = current === color.toUpperCase();
          return (
            <button
              key={color}
              type="button"
              className="accent-swatch"
              style={{ background: color }}
              title={name}
              aria-label={`${name} 강조색`}
              aria-pressed={pressed}
              onClick={() => choose(color)}
            >
              {pressed && <Check size={16} aria-hidden="true" />}
            </button>
          );
        })}
      </div>
      <div className="accent-row">
        <input
          type="text"
          aria-label="강조색 코드"
          placeholder="#RRGGBB"
          spellCheck={false}
          aria-invalid={wrong}
          data-jump="accent"
          value={typed}
          onChange={(event) => setTyped(event.target.value.trim())}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !event.nativeEvent.isComposing) {
              if (applicable) choose(candidate);
            } else if (event.key === "Escape") {
              event.preventDefault();
              event.stopPropagation();
              setTyped(current);
            }
          }}
        />
        <button type="button" className="secondary" disabled={!applicable} onClick={() => choose(candidate)}>
          색상 적용
        </button>
        <button type="button" className="text-button" disabled={current === "" && typed === ""} onClick={() => choose(null)}>
          테마 기본색
        </button>
        <span className="accent-preview" style={previewStyle}>
          <Play size={14} aria-hidden="true" />
          미리보기
        </span>
      </div>
      {wrong ? (
        <p className="field-error" role="alert">
          0–9, A–F를 조합해 여섯 자리를 입력하세요.
        </p>
      ) : (
        <p className="settings-help">플레이 버튼과 선택 표시에 적용됩니다. 화면 밝기에 맞춰 명도를 조절합니다.</p>
      )}
    </fieldset>
  );
}
